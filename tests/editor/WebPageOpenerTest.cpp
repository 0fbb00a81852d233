// Web pages open in a browser, or the user is told where they are.

#include "editor/EditorProbe.h"
#include "editor/WebPageOpener.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace curvix;

namespace
{
/** Runs the message loop until the opener is done trying, within a bound. */
bool finishes (const WebPageOpener& opener)
{
    // Four times the opener's patience bounds the wait, so an opener that never settles makes the
    // caller's ASSERT fail instead of stalling the test run.
    const auto deadline = juce::Time::getMillisecondCounter() + 4 * WebPageOpener::patienceMilliseconds;

    // The opener's progress comes through messages on this thread, so the dispatch loop is run in
    // 20 ms slices with isTrying polled between them.
    while (opener.isTrying() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    return ! opener.isTrying();
}
} // namespace

TEST (WebPageOpener, SaysWhenNoOpenerCouldOpenThePage)
{
    struct Case
    {
        const char* what;
        juce::StringArray openers;
        bool failed;
    };

    // The failure callback must run exactly once when every opener fails, and an empty list counts
    // as failing. One opener that exits successfully after others failed or were missing is enough
    // for no failure.
    const Case cases[] = {
        {"none installed", {"curvix-no-such-browser", "/nonexistent/browser"}, true},
        {"each one fails", {"/bin/false", "false"}, true},
        {"none at all", {}, true},
        {"the first fails, the second opens", {"/bin/false", "/bin/true"}, false},
        {"a missing one, then one that opens", {"curvix-no-such-browser", "true"}, false},
    };

    for (const auto& c : cases)
    {
        WebPageOpener opener (c.openers);
        int failures = 0;
        opener.open (juce::URL ("https://curvix.example.org/help"), [&failures] { ++failures; });
        ASSERT_TRUE (finishes (opener)) << c.what;
        EXPECT_EQ (failures, c.failed ? 1 : 0) << c.what;
    }
}

TEST (WebPageOpener, AnOpenerStillRunningAfterItsPatienceIsTheBrowser)
{
    // A stand-in browser: runs on, whatever it is given, and says who it is so that the test
    // can end it.
    const auto browser = juce::File::createTempFile (".sh");
    const auto pidFile = browser.withFileExtension ("pid");
    // The script writes its own process id and then execs sleep, so that id stays with the
    // long-running process the test ends afterwards.
    ASSERT_TRUE (browser.replaceWithText ("#!/bin/sh\necho $$ > '" + pidFile.getFullPathName() + "'\nexec sleep 60\n", false, false, "\n"));
    ASSERT_TRUE (browser.setExecutePermission (true));

    // /bin/false fails first; the script is still running when the patience runs out, and that
    // must count as the page opened.
    WebPageOpener opener ({"/bin/false", browser.getFullPathName()});
    int failures = 0;
    opener.open (juce::URL ("https://curvix.example.org/help"), [&failures] { ++failures; });
    const bool finished = finishes (opener);

    // The kill and the deletions come before the expectations, so the sleeping process and both
    // temp files are gone whatever the outcome.
    if (const auto pid = pidFile.loadFileAsString().trim().getIntValue(); pid > 0)
        ::kill (pid, SIGTERM);

    browser.deleteFile();
    pidFile.deleteFile();
    EXPECT_TRUE (finished);
    EXPECT_EQ (failures, 0);
}

TEST_F (EditorProbeFixture, GetHelpWithoutABrowserSaysWhereTheHelpIs)
{
    auto p = probe();

    struct Case
    {
        int item;
        const char* title;
        juce::StringArray said;
    };

    const Case cases[] = {
        {getHelp, "Get Help", {"No web browser could be opened", PluginEditor::helpPageUrl().toString (false), "README.md"}},
        {getInduxor, "Get Induxor", {"No web browser could be opened", PluginEditor::induxorPageUrl().toString (false)}},
    };

    for (const auto& c : cases)
    {
        messages.clear();
        // With only /bin/false the page cannot open, so the command must post exactly one message
        // prefixed with its title; the help message must also name README.md.
        p.webPages().setOpeners ({"/bin/false"});
        // The 3 is passed as the top-level menu index.
        editor->getCommands().menuItemSelected (c.item, 3);
        ASSERT_TRUE (finishes (p.webPages())) << c.title;
        ASSERT_EQ (messages.size(), 1) << c.title;
        EXPECT_TRUE (messages[0].startsWith (juce::String (c.title) + ": ")) << messages[0];

        for (const auto& part : c.said)
            EXPECT_TRUE (messages[0].contains (part)) << messages[0] << " lacks " << part;

        // With a browser, nothing is said.
        messages.clear();
        // /bin/true succeeds, so the same command must now leave messages empty.
        p.webPages().setOpeners ({"/bin/true"});
        editor->getCommands().menuItemSelected (c.item, 3);
        ASSERT_TRUE (finishes (p.webPages()));
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("|");
    }
}
