#pragma once

namespace curvix
{

/** The keys of the settings file that only the application shell reads and writes: where its
    window was, the audio device and the processor's parameters. The editor's own keys (the View
    menu, the Pickup window's entries, the dialogs' folders) are in editor/SettingsKeys.h; both
    share one file, so no key may appear in both. */
namespace ApplicationSettingsKeys
{
    /** The main window's position on the screen. */
    inline constexpr auto windowX = "windowX";
    inline constexpr auto windowY = "windowY";

    /** The audio device setup, as the framework's device manager writes it. */
    inline constexpr auto audioSetup = "audioSetup";

    /** The processor's parameters, base64 of its state block. */
    inline constexpr auto filterState = "filterState";
} // namespace ApplicationSettingsKeys

} // namespace curvix
