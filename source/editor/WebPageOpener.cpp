/*
 * Opens a page by trying each opener in turn. open() forgets any earlier attempt and calls
 * tryNext(), which starts the first installed opener and polls it every 100 ms through
 * timerCallback(). An opener that exits with code 0, or still runs after patienceMilliseconds,
 * counts as success, and the failure callback is dropped. One that exits with another code passes
 * the turn to the next opener. When the list runs out, onFailure is called once.
 */
#include "editor/WebPageOpener.h"

namespace curvix
{

juce::StringArray WebPageOpener::defaultOpeners()
{
    return {"xdg-open", "sensible-browser", "x-www-browser", "firefox", "chromium", "google-chrome"};
}

WebPageOpener::WebPageOpener (juce::StringArray openersToTry)
    : openers (std::move (openersToTry))
{
}

WebPageOpener::~WebPageOpener()
{
    stopTimer();
}

bool WebPageOpener::isInstalled (const juce::String& command)
{
    // An absolute path is checked as it stands; a bare name is looked for in every non-empty
    // folder of PATH, split at ':'.
    if (juce::File::isAbsolutePath (command))
        return juce::File (command).existsAsFile();

    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (folder.isNotEmpty() && juce::File (folder).getChildFile (command).existsAsFile())
            return true;

    return false;
}

void WebPageOpener::open (const juce::URL& page, std::function<void()> onFailure)
{
    // Stopping the poll and dropping the running opener first means a page asked for mid-attempt
    // replaces the earlier one instead of racing it.
    stopTimer();
    process.reset();
    address = page.toString (true);
    failed = std::move (onFailure);
    next = 0;
    tryNext();
}

void WebPageOpener::tryNext()
{
    process.reset();

    while (next < openers.size())
    {
        const auto opener = openers[next++];

        if (! isInstalled (opener))
            continue;

        auto child = std::make_unique<juce::ChildProcess>();

        // Its output is of no use here; it goes nowhere rather than into a pipe nobody reads.
        if (child->start (juce::StringArray {opener, address}, 0))
        {
            process = std::move (child);
            startedAt = juce::Time::getMillisecondCounter();
            startTimer (100);
            return;
        }
    }

    stopTimer();

    // The callback is taken out before it runs, so it fires at most once, even if it calls open()
    // again.
    if (auto onFailure = std::exchange (failed, nullptr))
        onFailure();
}

void WebPageOpener::timerCallback()
{
    if (process == nullptr)
    {
        stopTimer();
        return;
    }

    if (process->isRunning())
    {
        // Still running: a browser, which has the page.
        if (juce::Time::getMillisecondCounter() - startedAt >= (juce::uint32) patienceMilliseconds)
        {
            stopTimer();
            process.reset();
            // Dropping the failure callback means an opener judged a success can never report
            // failure later.
            failed = nullptr;
        }

        return;
    }

    if (process->getExitCode() == 0)
    {
        stopTimer();
        process.reset();
        failed = nullptr;
        return;
    }

    tryNext();
}

} // namespace curvix
