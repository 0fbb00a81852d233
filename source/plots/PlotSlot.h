#pragma once

#include "editor/DynamicButton.h"
#include "plots/PlotData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace curvix
{

//==============================================================================
/**
    The small panel that holds one stored curve: its name, a button that captures the live
    curve or hides and shows the stored one, and "load", "save" and "clear" buttons.

    The slot owns its stored curve (the plot record: data, name, uuid, empty, hidden, colour)
    but decides nothing about it. Each button only fires a callback, which the editor connects
    to its slot actions and file operations; those read and write the record directly and then
    call assign(), clear() or update() so that the children show the record.

    The slot is in one of three states:
    - empty: the label reads "<EMPTY>" and cannot be edited, the capture button is a push
      button reading "capture", "save" and "clear" are disabled;
    - filled and shown: the label shows the name, or "<NONAME>", and can be edited, the button
      reads "hide" with its toggle off, "save" and "clear" are enabled;
    - filled and hidden: as shown, but the button reads "show" with its toggle on.
*/
class PlotSlot : public juce::Component
{
public:
    /** Creates an empty slot drawn in the given colour. */
    explicit PlotSlot (juce::Colour colour);

    /** Deletes the stored curve, if any. */
    ~PlotSlot() override;

    //==============================================================================
    /** Fired by the capture/hide/show button, after its toggle state has flipped. */
    std::function<void()> onCapture;

    /** Fired by "load". */
    std::function<void()> onLoad;

    /** Fired by "save". */
    std::function<void()> onSave;

    /** Fired by "clear". */
    std::function<void()> onClear;

    /** Fired after the user edited the name. */
    std::function<void()> onRename;

    /** Fired by a right-click (or whatever the platform takes for a context-menu click) on the
        slot or on its name: the editor shows the slot's menu. */
    std::function<void()> onMenu;

    //==============================================================================
    /** The stored curve, owned by the slot; null while the slot is empty. */
    std::unique_ptr<PlotData> data;

    /** The plot's name, as the user typed it or the plot file gave it; may be empty. */
    juce::String name;

    /** The plot's identity, its key in the plot view; new for every capture and load. */
    juce::String uuid;

    /** True while no curve is stored. */
    bool empty = true;

    /** True while a curve is stored but not shown in the plot view. */
    bool hidden = false;

    /** The slot's colour: the label text, the button texts and the curve in the plot view. */
    juce::Colour colour;

    /** What the stored curve holds: a response, or an impedance (captured in impedance mode or
        loaded from an impedance file). A response while the slot is empty. */
    CurveKind kind = CurveKind::response;

    //==============================================================================
    /** Shows and edits the name. */
    juce::Label nameLabel;

    /** Captures the live curve into an empty slot; hides and shows a stored curve. */
    DynamicButton captureButton;

    /** Loads a plot file into the slot. */
    juce::TextButton loadButton {"load"};

    /** Saves the stored curve as a plot file. */
    juce::TextButton saveButton {"save"};

    /** Empties the slot. */
    juce::TextButton clearButton {"clear"};

    //==============================================================================
    /** Brings every child in line with the plot record: texts, colours, editability, the
        capture button's toggling and which buttons are enabled.
    */
    void update();

    /** Stores a curve of a kind in the slot, taking ownership of the series (a series held
        before is deleted), and marks the slot filled. Leaves hidden as it is.
    */
    void assign (const juce::String& newName, const juce::String& newUuid, PlotData* newData, CurveKind newKind = CurveKind::response);

    /** Empties the slot: deletes the series, forgets name, uuid and kind, clears hidden. */
    void clear();

    //==============================================================================
    /** Fills the background and outlines the name with a rounded frame. */
    void paint (juce::Graphics& g) override;

    /** A context-menu click on the slot or its name fires onMenu. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Lays the children out: the name on top, the capture button below it, and the three
        file buttons side by side at the bottom.
    */
    void resized() override;

    /** Where the children of a slot of the given size go. */
    struct Layout
    {
        juce::Rectangle<int> nameLabel, captureButton, loadButton, saveButton, clearButton;
    };

    /** The layout of a slot of the given size: the name takes a third of the height less 4
        pixels, the capture button the next third, the file buttons the rest, each in a third
        of the width less 2 pixels; gaps of 2 pixels between them. Edges are rounded to whole
        pixels.
    */
    static Layout computeLayout (float width, float height);

    /** What a filled slot without a name shows; the resonance table and the Pickup window name
        such a curve the same way. */
    static constexpr const char* noNameText = "<NONAME>";

    /** The text the name label shows for a record. */
    static juce::String labelText (bool isEmpty, const juce::String& plotName);

    /** The frame around the name. */
    static constexpr juce::uint32 frameColour = 0xff808080;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotSlot)
};

} // namespace curvix
