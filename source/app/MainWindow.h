#pragma once

#include "app/PluginHolder.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace curvix
{

/**
    The single top-level window: hosts the editor, follows its size limits, remembers its
    position, and opens the audio settings when the editor asks for them.
*/
class MainWindow : public juce::DocumentWindow
{
public:
    /** Command that opens the "Audio/MIDI Settings" dialog. */
    static constexpr int adjustAudioSettings = 6;

    /** The device opens with two inputs: the first measures the device under test; an impedance
        sweep reads the drive at the resistor on the second. */
    MainWindow (const juce::String& title,
                juce::Colour backgroundColour,
                juce::PropertySet* settingsToUse,
                const juce::Array<PluginHolder::PluginInOuts>& channels = juce::Array<PluginHolder::PluginInOuts> {PluginHolder::PluginInOuts {2, 1}});
    ~MainWindow() override;

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

    PluginHolder& getHolder();

    /** Opens the "Audio/MIDI Settings" dialog and returns at once. */
    void openAudioSettings();

    /** Loads a curve file (as a slot's "load" does) into the first empty slot, for a file
        given on the command line or opened from a file manager. */
    bool openFile (const juce::File& file);

    /** The session file beside a settings file (none for settings that are not a file). */
    static juce::File sessionFileFor (juce::PropertySet* settings);

    /** The application's icon, drawn at the given size. */
    static juce::Image createIcon (int size);

    //==============================================================================
    class MainContentComponent;

    /**
        Lets the editor's own size limits govern the decorated window: the title bar and frame
        are taken off, the editor's constrainer decides, and they are put back.
    */
    class DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit DecoratorConstrainer (MainWindow& ownerWindow)
            : owner (ownerWindow)
        {
        }

        void checkBounds (juce::Rectangle<int>& bounds,
                          const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits,
                          bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        void setMainContentComponent (MainContentComponent* newContent) { content = newContent; }

    private:
        MainWindow& owner;
        MainContentComponent* content = nullptr;
    };

private:
    void placeWindow();
    class PluginEditor* getEditor() const;
    void reportDamagedSession (const juce::String& problem);

    juce::PropertySet* settings = nullptr;
    juce::File sessionFile;
    DecoratorConstrainer decoratorConstrainer {*this};
    std::unique_ptr<PluginHolder> holder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

//==============================================================================
/** The window's content: the editor, kept the same size as the window's inside. */
class MainWindow::MainContentComponent : public juce::Component,
                                         public juce::ApplicationCommandTarget,
                                         private juce::ComponentListener
{
public:
    explicit MainContentComponent (MainWindow& ownerWindow);
    ~MainContentComponent() override;

    void resized() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    MainWindow& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool followingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

} // namespace curvix
