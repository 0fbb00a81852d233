#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace curvix
{

/**
    Opens web pages in the user's browser, and says when there is none.

    The framework hands a page to a shell that tries a list of browsers and reports success
    as soon as the shell has started, whether or not any browser opened. This tries the
    openers itself, one after the other: an opener that is not installed, or that ends at once
    with an error (xdg-open and sensible-browser do so when no browser is configured), makes
    way for the next; one that ends without error, or still runs after a few seconds (the
    browser itself), has opened the page. When none could, the owner is told, on the message
    thread, to say where the page is.
*/
class WebPageOpener : private juce::Timer
{
public:
    /** The openers tried, in order: the desktop's own, Debian's, and common browsers. */
    static juce::StringArray defaultOpeners();

    explicit WebPageOpener (juce::StringArray openersToTry = defaultOpeners());
    ~WebPageOpener() override;

    /** Opens the page; calls onFailure once if no opener could. A page asked for while the
        last one is still being opened replaces it. */
    void open (const juce::URL& page, std::function<void()> onFailure);

    /** True while an opener is being tried. */
    bool isTrying() const noexcept { return process != nullptr; }

    /** Replaces the openers, for tests. */
    void setOpeners (juce::StringArray openersToTry) { openers = std::move (openersToTry); }

    /** How long an opener that still runs is waited for before it counts as a browser. */
    static constexpr int patienceMilliseconds = 3000;

private:
    void timerCallback() override;
    void tryNext();
    static bool isInstalled (const juce::String& command);

    juce::StringArray openers;
    juce::String address;
    std::function<void()> failed;
    int next = 0;
    std::unique_ptr<juce::ChildProcess> process;
    juce::uint32 startedAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebPageOpener)
};

} // namespace curvix
