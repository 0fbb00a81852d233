/*
 * The application's top-level window creates the plugin holder, restores the last run's curves
 * from a session file beside the settings file, and hosts the processor's editor inside a content
 * component that follows the editor's size. The constructor's order matters. The session is read
 * before the holder exists, so the live curve reaches the processor during the holder's own setup.
 * The content component, which builds the editor, needs the holder, so it comes after it. The
 * destructor runs this in reverse, saving the session, the window position and the processor state
 * before the editor and then the holder go away.
 */
#include "app/MainWindow.h"

#include "app/IconSvg.h"

#include "app/ApplicationSettingsKeys.h"
#include "app/WindowPlacement.h"
#include "editor/PluginEditor.h"
#include "plots/SessionFile.h"
#include "engine/PluginProcessor.h"

namespace curvix
{

juce::Image MainWindow::createIcon (int size)
{
    // `std::strlen` relies on the embedded SVG text ending in a null character. A failed parse, or
    // a size of zero or less, gives a null Image.
    const auto drawable = juce::Drawable::createFromImageData (iconSvg, std::strlen (iconSvg));

    if (drawable == nullptr || size <= 0)
        return {};

    // The image starts fully transparent. `drawWithin` with `centred` fits the drawing into the
    // square without distorting it.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    drawable->drawWithin (g, juce::Rectangle<float> ((float) size, (float) size), juce::RectanglePlacement::centred, 1.0f);
    return image;
}

PluginEditor* MainWindow::getEditor() const
{
    // The result is null if the content is not a `MainContentComponent`, or if its editor is not a
    // `PluginEditor`.
    auto* content = dynamic_cast<MainContentComponent*> (getContentComponent());
    return content != nullptr ? dynamic_cast<PluginEditor*> (content->getEditor()) : nullptr;
}

bool MainWindow::openFile (const juce::File& file)
{
    auto* editor = getEditor();

    if (editor == nullptr)
        return false;

    // The first empty slot, so that the curves kept from the last run stay; with all four
    // filled, the first (which Ctrl+Z gives back).
    const auto session = editor->makeSession();
    int index = 0;

    // With slots 0 and 1 filled and slot 2 empty, the loop stops at 2. With every slot filled it
    // ends at `numSlots`, which the call below turns into slot 0.
    while (index < Session::numSlots && session.slots[(size_t) index].filled)
        ++index;

    return editor->readSlotPlot (index < Session::numSlots ? index : 0, file);
}

juce::File MainWindow::sessionFileFor (juce::PropertySet* settings)
{
    // Only a `PropertiesFile` has a place on disk. For any other `PropertySet` the empty File that
    // comes back makes the constructor skip reading a session.
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings))
        return file->getFile().getSiblingFile (sessionFileName);

    return {};
}

MainWindow::MainWindow (const juce::String& title,
                        juce::Colour backgroundColour,
                        juce::PropertySet* settingsToUse,
                        const juce::Array<PluginHolder::PluginInOuts>& channels)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    , settings (settingsToUse)
{
    // Until `setMainContentComponent` is called below, the constrainer finds no editor and acts as
    // a plain `ComponentBoundsConstrainer`.
    setConstrainer (&decoratorConstrainer);

    // Switching to the native title bar after the content has been sized would keep the outer
    // size and stretch the editor by the framework title bar's height; switch first.
    setUsingNativeTitleBar (true);
    setIcon (createIcon (256));

    // The engine knows no editor of its own: the window gives it the user interface.
    PluginProcessor::setEditorFactory ([] (PluginProcessor& processor) -> juce::AudioProcessorEditor*
                                       { return new PluginEditor (processor, processor.parameters); });

    // The curves of the last run: the live curve goes to the processor before audio reaches
    // it, the slots to the editor.
    sessionFile = sessionFileFor (settingsToUse);
    // With no session file, a default `SessionRead` is used and nothing is read from disk.
    auto session = sessionFile != juce::File() ? readSessionFile (sessionFile) : SessionRead();

    // The lambda holds the local session by reference. The holder calls it from inside its own
    // constructor, in `openAudio`, so it runs while the session is still in scope. The settings
    // are not owned by the holder, and no preferred device name or setup is given.
    holder = std::make_unique<PluginHolder> (settingsToUse, false, juce::String(), nullptr, channels,
                                             [&session] (juce::AudioProcessor& processor)
                                             {
                                                 // Only a curve of the kind the restored state measures.
                                                 if (auto* measuring = dynamic_cast<PluginProcessor*> (&processor))
                                                     if ((session.session.liveKind == CurveKind::impedance) == measuring->isImpedanceModeOn())
                                                         measuring->restoreLiveCurve (session.session.live);
                                             });

    // `MainContentComponent`'s constructor calls `getHolder()` and creates the editor through the
    // factory installed above, so both must already be in place.
    auto* content = new MainContentComponent (*this);
    // The constrainer learns of the content before `setContentOwned` sizes the window to it.
    decoratorConstrainer.setMainContentComponent (content);
    setContentOwned (content, true);

    if (auto* editor = getEditor())
    {
        // The slots are restored even when the session is damaged. The report that follows then
        // tells the user the slots start empty.
        editor->restoreSlots (session.session);

        if (session.status == SessionRead::Status::damaged)
            reportDamagedSession (session.problem);

        editor->setSessionFile (sessionFile);

        // The status says which port nothing is connected to; only the shell knows the device.
        editor->unconnectedInput = [this] { return holder->unconnectedInput(); };

        // A calibration records the device it was measured with.
        editor->audioDeviceName = [this]
        {
            // The editor, and so this lambda, is deleted in the destructor before the holder is
            // reset, so `holder` is still valid whenever the editor can call it.
            auto* device = holder->deviceManager.getCurrentAudioDevice();
            return device != nullptr ? device->getName() : juce::String();
        };
    }

    // `placeWindow` uses the window's current size, which `setContentOwned` has just set from the
    // editor.
    placeWindow();

    // If the processor made no editor, the window keeps its default resizability. The second
    // argument asks for the corner resizer.
    if (auto* editor = getHolder().getProcessor()->getActiveEditor())
        setResizable (editor->isResizable(), true);
}

MainWindow::~MainWindow()
{
    // The curves as they are now, for the next run.
    if (auto* editor = getEditor())
        editor->saveSession();

    // The stored position is what `WindowPlacement` reads at the next start.
    if (settings != nullptr)
    {
        settings->setValue (ApplicationSettingsKeys::windowX, getX());
        settings->setValue (ApplicationSettingsKeys::windowY, getY());
    }

    // Detaching first stops the player from calling the processor while its state is read out.
    holder->detachProcessor();
    holder->storeProcessorState();

    // The constrainer drops its pointer before the content it points to is deleted.
    decoratorConstrainer.setMainContentComponent (nullptr);
    clearContentComponent();
    // The holder goes last, because the content's destructor still calls `owner.getHolder()`.
    holder.reset();
}

void MainWindow::reportDamagedSession (const juce::String& problem)
{
    // Nothing of it is lost: the file is kept aside before the next session replaces it.
    const auto kept = keepDamagedSessionFile (sessionFile);
    // Without a kept copy, the message ends after "empty slots".
    const auto message = "The curves of the last run could not be read from \"" + sessionFile.getFullPathName() + "\": " + problem
                         + ". Curvix starts with empty slots"
                         + (kept != juce::File() ? "; the file is kept as \"" + kept.getFullPathName() + "\"." : ".");
    juce::Logger::writeToLog ("Curves not restored: " + message);

    // Said once the window is on the screen.
    juce::Component::SafePointer<juce::Component> editor (getEditor());
    // `callAsync` delays the notice until the message loop runs, after the constructor has
    // returned. The `SafePointer` is null by then if the editor has been deleted, and no notice is
    // shown.
    juce::MessageManager::callAsync ([editor, message]
                                     {
                                         if (auto* pluginEditor = dynamic_cast<PluginEditor*> (editor.getComponent()))
                                             pluginEditor->showNotice ("Curves Not Restored", message);
                                     });
}

void MainWindow::placeWindow()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    // A rectangle on no display gets an empty user area.
    auto userAreaForRect = [&displays] (juce::Rectangle<int> r)
    {
        if (auto* display = displays.getDisplayForRect (r))
            return display->userArea;

        return juce::Rectangle<int>();
    };

    const auto* primary = displays.getPrimaryDisplay();
    // With no primary display, a 1024×768 area at the origin is assumed.
    const auto primaryArea = primary != nullptr ? primary->userArea : juce::Rectangle<int> (0, 0, 1024, 768);
    const auto position = WindowPlacement::placeWindow (settings, getWidth(), getHeight(), userAreaForRect, primaryArea);

    // `setBoundsConstrained` runs the position through `decoratorConstrainer`, so the editor's
    // limits still apply.
    setBoundsConstrained ({position.x, position.y, getWidth(), getHeight()});
}

void MainWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    // The editor's key commands (Ctrl+E) listen on the editor: give it the keyboard when the
    // window becomes active and nothing inside the editor has it yet.
    if (! isActiveWindow())
        return;

    if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
    {
        if (auto* editor = content->getEditor())
        {
            auto* focused = getCurrentlyFocusedComponent();

            // With nothing focused, `focused` is null and `isParentOf` is false, so the editor
            // takes the focus.
            if (focused != editor && ! editor->isParentOf (focused))
                editor->grabKeyboardFocus();
        }
    }
}

void MainWindow::closeButtonPressed()
{
    // Closing the window quits the application instead of just hiding the window.
    juce::JUCEApplicationBase::quit();
}

PluginHolder& MainWindow::getHolder()
{
    return *holder;
}

namespace
{
    /** The device selector, telling the holder that the user is choosing for as long as it is open. */
    class AudioSettingsContent : public juce::AudioDeviceSelectorComponent
    {
    public:
        // The selector offers one input and one output channel at most, shows no MIDI input or
        // output choices, lists channels singly rather than as stereo pairs, and shows every
        // option without an extra button.
        explicit AudioSettingsContent (PluginHolder& h)
            : AudioDeviceSelectorComponent (h.deviceManager, 1, 1, 1, 1, false, false, false, false)
            , holder (&h)
        {
            // While this flag is set, `checkLostDevice` leaves the device alone and device changes
            // count as the user's choice.
            h.setUserChoosingDevice (true);
        }

        ~AudioSettingsContent() override
        {
            if (holder != nullptr)
                holder->setUserChoosingDevice (false);
        }

    private:
        // The dialog may outlive the holder. The weak reference is null then, and the destructor
        // skips the call.
        juce::WeakReference<PluginHolder> holder;
    };
} // namespace

void MainWindow::openAudioSettings()
{
    auto selector = std::make_unique<AudioSettingsContent> (*holder);
    selector->setSize (500, 550);

    juce::DialogWindow::LaunchOptions options;
    // The dialog owns the selector from here on, so closing it deletes the selector and clears the
    // flag.
    options.content.setOwned (selector.release());
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

//==============================================================================
void MainWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                    const juce::Rectangle<int>& previous,
                                                    const juce::Rectangle<int>& limits,
                                                    bool isStretchingTop, bool isStretchingLeft,
                                                    bool isStretchingBottom, bool isStretchingRight)
{
    // If there is no content, no editor, or an editor without a constrainer, the window gets the
    // base class's plain checks.
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    auto* inner = editor != nullptr ? editor->getConstrainer() : nullptr;

    if (inner == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits,
                                                 isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    const auto border = owner.getContentComponentBorder();
    const auto requested = bounds;

    // For example, with a 30-pixel top border, a requested 800×630 window gives the editor's
    // constrainer 800×600. If it settles on 800×500, adding the border back gives 800×530.
    bounds = border.subtractedFrom (bounds);
    inner->checkBounds (bounds, border.subtractedFrom (previous), limits,
                        isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
    bounds = border.addedTo (bounds);
    // The editor's constrainer worked on the inner rectangle and may have moved it, so the
    // requested position is put back before the fixed edges are adjusted against the previous
    // bounds.
    bounds.setPosition (requested.getPosition());

    bounds = WindowPlacement::keepFixedEdges (bounds, previous,
                                              isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
}

//==============================================================================
MainWindow::MainContentComponent::MainContentComponent (MainWindow& ownerWindow)
    : owner (ownerWindow)
    , editor (ownerWindow.getHolder().getProcessor()->createEditorIfNeeded())
{
    // The editor is null when the processor makes none, and the content then stays empty.
    if (editor != nullptr)
    {
        // What the View menu shows lives in the settings file with the window's place.
        if (auto* pluginEditor = dynamic_cast<PluginEditor*> (editor.get()))
            pluginEditor->setViewSettings (owner.settings);

        editor->addComponentListener (this);
        // A single call sizes the content to the editor before any resize notifications arrive.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }
}

MainWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        owner.getHolder().getProcessor()->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void MainWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    // This is the point that the editor's transform maps to the content's top-left. For an
    // untransformed editor it is (0, 0).
    const auto origin = juce::Point<int>().transformedBy (editor->getTransform().inverted());

    // When the content is being resized because the editor changed size, only the editor's
    // position is set. Resizing the editor back would start a loop between the two.
    if (followingEditor)
    {
        editor->setTopLeftPosition (origin);
        return;
    }

    // The content's bounds are turned into editor coordinates, so a scaled editor gets the size
    // that fills the content, within its own limits.
    const auto area = editor->getLocalArea (this, getLocalBounds().toFloat()).withPosition (origin.toFloat());
    editor->setBoundsConstrained (area.toNearestInt());
}

void MainWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // `followingEditor` is true only for the rest of this call. The `ScopedValueSetter` puts it
    // back to false on return.
    const juce::ScopedValueSetter<bool> following (followingEditor, true);
    // The editor's bounds are mapped into content coordinates. An editor of 400×300 scaled by 2
    // makes the content 800×600.
    const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (area.getWidth(), area.getHeight());
}

// Returning null ends the command chain at this component.
juce::ApplicationCommandTarget* MainWindow::MainContentComponent::getNextCommandTarget()
{
    return nullptr;
}

void MainWindow::MainContentComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (adjustAudioSettings);
}

void MainWindow::MainContentComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // The short name is "Audio", there is no description, the category is "Settings" and there are
    // no flags.
    if (commandID == adjustAudioSettings)
        result.setInfo ("Audio", {}, "Settings", 0);
}

bool MainWindow::MainContentComponent::perform (const InvocationInfo& info)
{
    if (info.commandID == adjustAudioSettings)
        owner.openAudioSettings();

    return true;
}

} // namespace curvix
