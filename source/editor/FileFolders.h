#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace curvix
{

/**
    Where the file dialogs start, and which of their answers are no file to write.

    Each kind of file remembers the folder its last file was saved to or loaded from (in the
    settings file, under the key settingsKey() gives), so that a user who keeps plots in one
    folder and pictures in another finds each where they left it. Without one, or when that
    folder is gone, a dialog starts in the documents folder, and without that in the home
    folder: never in a folder that does not exist.
*/
namespace FileFolders
{
    /** The kinds of files with a folder of their own. */
    enum class Kind
    {
        plot,   ///< a slot's curve: plot files and curve text, saved and loaded
        table,  ///< the CSV export
        image,        ///< the picture of the plot
        calibration   ///< the rig calibrations, saved and loaded
    };

    /** The settings key that keeps the folder of a kind. */
    const char* settingsKey (Kind kind);

    /** Tells whether a path is a folder that exists; tests give their own. */
    using FolderTest = std::function<bool (const juce::File&)>;

    /** The folder a dialog starts in: the remembered one (a full path) if it is a folder,
        else the documents folder if it is one, else the home folder. */
    juce::File startFolder (const juce::String& remembered, const juce::File& documents, const juce::File& home,
                            const FolderTest& isFolder);

    /** True when a save dialog's answer names no file but a folder: one that exists, or the
        folder the dialog started in (the name box left as the dialog filled it in). Such an
        answer is refused; writing it would make a file named after the folder. */
    bool namesOnlyAFolder (const juce::File& chosen, const juce::File& startedIn, const FolderTest& isFolder);

    /** The message that refuses such an answer. */
    juce::String folderNameMessage (const juce::File& chosen);
} // namespace FileFolders

} // namespace curvix
