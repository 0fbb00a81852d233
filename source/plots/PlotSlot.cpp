/*
 * Builds the panel for one stored curve and keeps its children in step with the slot's record. The
 * constructor adds the children, wires the file buttons to their callbacks and calls update()
 * once, so a new slot shows the empty state. assign() and clear() change the record and then call
 * update(), which sets texts, colours, editability, toggling and enabled states from empty, name
 * and colour. computeLayout() depends only on the size, and resized() applies its result.
 */
#include "plots/PlotSlot.h"

namespace curvix
{

PlotSlot::PlotSlot (juce::Colour slotColour)
    : colour (slotColour)
{
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (captureButton);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (clearButton);

    // The name takes most of a slot's face: a right-click on it opens the slot's menu too.
    nameLabel.addMouseListener (this, false);

    // Each button checks its callback for null, so clicking it before the editor connects one does
    // nothing.
    loadButton.onClick = [this]
    {
        if (onLoad != nullptr)
            onLoad();
    };

    saveButton.onClick = [this]
    {
        if (onSave != nullptr)
            onSave();
    };

    clearButton.onClick = [this]
    {
        if (onClear != nullptr)
            onClear();
    };

    update();
}

PlotSlot::~PlotSlot()
{
    // Undoes the listener added in the constructor, so the label no longer refers to this slot
    // once destruction begins.
    nameLabel.removeMouseListener (this);
}

void PlotSlot::mouseDown (const juce::MouseEvent& event)
{
    // The label forwards its mouse events here, so eventComponent is either this slot or the
    // label; a click that reaches the buttons never opens the menu.
    if (event.mods.isPopupMenu() && (event.eventComponent == this || event.eventComponent == &nameLabel) && onMenu != nullptr)
        onMenu();
}

juce::String PlotSlot::labelText (bool isEmpty, const juce::String& plotName)
{
    if (isEmpty)
        return "<EMPTY>";

    // An empty slot shows "<EMPTY>" whatever name it holds; a filled one with an empty name shows
    // noNameText.
    return plotName.isEmpty() ? juce::String (noNameText) : plotName;
}

void PlotSlot::update()
{
    const auto filled = ! empty;

    nameLabel.setColour (juce::Label::textColourId, colour);
    // Single and double clicks edit only a filled slot; the last argument is false, so moving
    // focus away keeps the typed text instead of discarding it.
    nameLabel.setEditable (filled, filled, false);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setText (labelText (empty, name), juce::dontSendNotification);

    captureButton.setColour (juce::TextButton::textColourOffId, colour);
    captureButton.setColour (juce::TextButton::textColourOnId, colour);
    captureButton.offText = empty ? "capture" : "hide";
    captureButton.onText = "show";
    captureButton.updateText();

    // An empty slot's button is a plain push button; a filled slot's button flips between
    // "hide" and "show" together with the record's hidden flag.
    captureButton.setToggleable (filled);
    captureButton.setClickingTogglesState (filled);

    // A slot cleared while hidden would otherwise keep its toggle on and carry "show" into its
    // next capture.
    if (empty)
        captureButton.setToggleState (false, juce::dontSendNotification);

    // Assigning the handler again on each update replaces the previous one rather than adding to
    // it.
    captureButton.onClick = [this]
    {
        if (onCapture != nullptr)
            onCapture();
    };

    nameLabel.onTextChange = [this]
    {
        // Writes the edit back into the record and runs update(), so an emptied name shows
        // "<NONAME>" at once; update() sets the text with dontSendNotification, so this handler
        // does not fire again.
        name = nameLabel.getText();
        update();

        if (onRename != nullptr)
            onRename();
    };

    saveButton.setEnabled (filled);
    clearButton.setEnabled (filled);
    loadButton.setEnabled (true);
    captureButton.setEnabled (true);
}

void PlotSlot::assign (const juce::String& newName, const juce::String& newUuid, PlotData* newData, CurveKind newKind)
{
    data.reset (newData);
    kind = newKind;
    name = newName;
    uuid = newUuid;
    empty = false;
    update();
}

void PlotSlot::clear()
{
    empty = true;
    name.clear();
    uuid.clear();
    hidden = false;
    // Resets kind to response, the value an empty slot has from construction.
    kind = CurveKind::response;
    data.reset();
    update();
}

//==============================================================================
void PlotSlot::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    g.setColour (juce::Colour (frameColour));
    // The frame follows the label's bounds, so it moves with every resized().
    g.drawRoundedRectangle (nameLabel.getBounds().toFloat(), 6.0f, 1.5f);
}

PlotSlot::Layout PlotSlot::computeLayout (float width, float height)
{
    // A strip never takes more than is left, nor less than nothing on a tiny slot.
    const auto take = [] (float wanted, float left)
    { return juce::jlimit (0.0f, juce::jmax (0.0f, left), wanted); };

    juce::Rectangle<float> area (0.0f, 0.0f, juce::jmax (0.0f, width), juce::jmax (0.0f, height));
    Layout layout;

    // For a 120 by 90 slot: the name gets 90/3 - 4 = 26 pixels, a 2-pixel gap, the capture button
    // 30, another gap, leaving 30 for the file buttons.
    layout.nameLabel = area.removeFromTop (take (height / 3.0f - 4.0f, area.getHeight())).toNearestIntEdges();
    area.removeFromTop (take (2.0f, area.getHeight()));
    layout.captureButton = area.removeFromTop (take (height / 3.0f, area.getHeight())).toNearestIntEdges();
    area.removeFromTop (take (2.0f, area.getHeight()));

    // At width 120, load and save each get 120/3 - 2 = 38 pixels, with a 2-pixel gap after each.
    layout.loadButton = area.removeFromLeft (take (width / 3.0f - 2.0f, area.getWidth())).toNearestIntEdges();
    area.removeFromLeft (take (2.0f, area.getWidth()));
    layout.saveButton = area.removeFromLeft (take (width / 3.0f - 2.0f, area.getWidth())).toNearestIntEdges();
    area.removeFromLeft (take (2.0f, area.getWidth()));
    // Clear takes whatever width remains, 40 pixels in the 120-wide example, so any leftover width
    // goes to it.
    layout.clearButton = area.toNearestIntEdges();

    return layout;
}

void PlotSlot::resized()
{
    const auto layout = computeLayout ((float) getWidth(), (float) getHeight());

    nameLabel.setBounds (layout.nameLabel);
    captureButton.setBounds (layout.captureButton);
    loadButton.setBounds (layout.loadButton);
    saveButton.setBounds (layout.saveButton);
    clearButton.setBounds (layout.clearButton);
}

} // namespace curvix
