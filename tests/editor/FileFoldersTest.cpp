// Where the file dialogs start, and the answers that name only a folder.

#include "editor/FileFolders.h"

#include <gtest/gtest.h>

#include <set>

using namespace curvix;

namespace
{
/** A file system of a few folders, by path. */
FileFolders::FolderTest foldersAre (std::set<juce::String> paths)
{
    return [paths = std::move (paths)] (const juce::File& f) { return paths.count (f.getFullPathName()) > 0; };
}
} // namespace

TEST (FileFolders, TheLastFolderOfTheKindElseDocumentsElseHome)
{
    const juce::File home ("/home/ann"), documents ("/home/ann/Documents");

    struct Case
    {
        const char* remembered;
        std::set<juce::String> folders;
        const char* expected;
    };

    const Case cases[] = {
        {"/home/ann/pickups", {"/home/ann", "/home/ann/Documents", "/home/ann/pickups"}, "/home/ann/pickups"},
        {"/home/ann/pickups", {"/home/ann", "/home/ann/pickups"}, "/home/ann/pickups"},
        {"", {"/home/ann", "/home/ann/Documents"}, "/home/ann/Documents"},
        {"", {"/home/ann"}, "/home/ann"},                                        // no Documents: home
        {"/mnt/usb-stick", {"/home/ann", "/home/ann/Documents"}, "/home/ann/Documents"}, // gone since
        {"/mnt/usb-stick", {"/home/ann"}, "/home/ann"},
        {"pickups", {"/home/ann", "pickups"}, "/home/ann"},                       // not a full path
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileFolders::startFolder (c.remembered, documents, home, foldersAre (c.folders)).getFullPathName(), c.expected)
            << "remembered '" << c.remembered << "'";
}

TEST (FileFolders, EachKindKeepsItsOwnKey)
{
    const std::set<std::string> keys {FileFolders::settingsKey (FileFolders::Kind::plot), FileFolders::settingsKey (FileFolders::Kind::table),
                                      FileFolders::settingsKey (FileFolders::Kind::image), FileFolders::settingsKey (FileFolders::Kind::calibration)};
    EXPECT_EQ (keys.size(), 4u);
}

TEST (FileFolders, AnAnswerThatIsOnlyAFolderIsRefused)
{
    const auto folders = foldersAre ({"/home/ann", "/home/ann/Documents"});
    const juce::File documents ("/home/ann/Documents");

    struct Case
    {
        const char* chosen;
        const char* startedIn;
        bool refused;
    };

    const Case cases[] = {
        {"/home/ann/Documents", "/home/ann/Documents", true}, // the name box left empty
        {"/home/ann/Documents", "/home/ann", true},           // an existing folder picked
        {"/home/ann/Documents", "/home/ann/Documents/single-coil", true},
        {"/home/ann/Documents/curves.csv", "/home/ann/Documents", false},
        {"/home/ann/Documents/curves", "/home/ann/Documents", false}, // a name without extension is a file
        // The folder the dialog was sent to but which did not exist: the dialog hands back its
        // name, which must not become a file.
        {"/home/bob/Documents", "/home/bob/Documents", true},
        {"", "/home/ann", true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileFolders::namesOnlyAFolder (c.chosen[0] != 0 ? juce::File (c.chosen) : juce::File(), juce::File (c.startedIn), folders),
                   c.refused)
            << c.chosen << " from " << c.startedIn;

    EXPECT_TRUE (FileFolders::folderNameMessage (documents).contains ("/home/ann/Documents"));
}
