/*
 * Chooses where file dialogs start and recognises save answers that name a folder. settingsKey()
 * maps each file kind to its settings key; startFolder() falls back from a remembered full path to
 * the documents folder, then home; namesOnlyAFolder() and folderNameMessage() let a caller refuse
 * and explain such an answer.
 */
#include "editor/FileFolders.h"

#include "editor/SettingsKeys.h"

namespace curvix::FileFolders
{

const char* settingsKey (Kind kind)
{
    switch (kind)
    {
        case Kind::table:
            return SettingsKeys::tableFolder;
        case Kind::image:
            return SettingsKeys::imageFolder;
        case Kind::calibration:
            return SettingsKeys::calibrationFolder;
        case Kind::plot:
        // Any value outside the listed kinds uses the plot folder's key.
        default:
            return SettingsKeys::plotFolder;
    }
}

juce::File startFolder (const juce::String& remembered, const juce::File& documents, const juce::File& home,
                        const FolderTest& isFolder)
{
    // Only a full path counts: a relative one would depend on where Curvix was started.
    if (juce::File::isAbsolutePath (remembered))
    {
        const juce::File folder (remembered);

        if (isFolder (folder))
            return folder;
    }

    // The home folder is returned without a test.
    return isFolder (documents) ? documents : home;
}

bool namesOnlyAFolder (const juce::File& chosen, const juce::File& startedIn, const FolderTest& isFolder)
{
    // A default-constructed File has no path, so it counts as naming no file.
    return chosen == juce::File() || isFolder (chosen) || chosen == startedIn;
}

juce::String folderNameMessage (const juce::File& chosen)
{
    return "\"" + chosen.getFullPathName() + "\" is a folder, not a file: type a name for the file.";
}

} // namespace curvix::FileFolders
