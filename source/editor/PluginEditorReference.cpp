// The editor's reference band: a slot marked as the reference through its menu, the band handed
// to the plot view, and the choice kept in the settings.

#include "editor/PluginEditor.h"

#include "editor/SettingsKeys.h"

namespace curvix
{

// Returns false and changes nothing when the index is out of range, the slot holds no response
// curve, or the tolerance is unusable. Otherwise it replaces any earlier reference, stores it, and
// redraws the band. For example, slot index 1 with 0.5 dB is stored as "2" and "0.5".
bool PluginEditor::useAsReference (int slotIndex, double toleranceDb)
{
    if (! juce::isPositiveAndBelow (slotIndex, (int) plotSlots.size()))
        return false;

    const auto& slot = *plotSlots[(size_t) slotIndex];
    // The tolerance is rounded to 0.01 dB here, so the stored number, the settings text and the
    // drawn band all carry the same value.
    const auto tolerance = ReferenceSlot::usableTolerance (toleranceDb);

    // An empty slot has nothing to hold the live curve against, an impedance no levels.
    if (slot.empty || slot.data == nullptr || slot.kind != CurveKind::response || ! tolerance)
        return false;

    reference = ReferenceSlot {slotIndex, *tolerance};

    // Without a settings object the reference still applies, but only until the editor is rebuilt.
    if (viewSettings != nullptr)
    {
        viewSettings->setValue (SettingsKeys::referenceSlot, reference->slotText());
        viewSettings->setValue (SettingsKeys::referenceTolerance, ReferenceSlot::toleranceText (reference->toleranceDb));
    }

    updateReferenceBand();
    // Makes the command manager query command states again, so anything that reads the reference
    // shows the new choice.
    commandManager.commandStatusChanged();
    return true;
}

void PluginEditor::clearReference()
{
    reference.reset();

    if (viewSettings != nullptr)
    {
        // Both keys are removed together, as useAsReference writes them together, so fromSettings
        // never finds just one of them.
        viewSettings->removeValue (SettingsKeys::referenceSlot);
        viewSettings->removeValue (SettingsKeys::referenceTolerance);
    }

    updateReferenceBand();
    commandManager.commandStatusChanged();
}

// Resetting first means a missing or damaged stored value leaves no reference, rather than keeping
// the one from before.
void PluginEditor::restoreStoredReference()
{
    // The slot may still be empty here: the session fills the slots, and the band follows.
    reference.reset();

    if (viewSettings != nullptr)
        reference = ReferenceSlot::fromSettings (viewSettings->getValue (SettingsKeys::referenceSlot),
                                                 viewSettings->getValue (SettingsKeys::referenceTolerance), (int) plotSlots.size());

    updateReferenceBand();
    commandManager.commandStatusChanged();
}

// Only the band is cleared when the slot no longer holds a usable response curve. The reference
// itself is kept, so refilling the slot brings the band back on the next call.
void PluginEditor::updateReferenceBand()
{
    // Whatever the reference slot holds now, hidden or shown; an empty slot gives no band.
    if (reference.has_value() && juce::isPositiveAndBelow (reference->slot, (int) plotSlots.size()))
    {
        const auto& slot = *plotSlots[(size_t) reference->slot];

        if (! slot.empty && slot.data != nullptr && slot.kind == CurveKind::response)
        {
            // The band is built from the slot's own points and drawn in the slot's colour.
            plotter.setReferenceBand (curvePoints (*slot.data), reference->toleranceDb, slot.colour);
            return;
        }
    }

    plotter.clearReferenceBand();
}

//==============================================================================
juce::PopupMenu PluginEditor::makeSlotMenu (int slotIndex) const
{
    const auto& slot = *plotSlots[(size_t) slotIndex];
    const bool isReference = reference.has_value() && reference->slot == slotIndex;

    juce::PopupMenu menu;
    // "Use as Reference" can be chosen only on a filled response slot, and it is ticked on the
    // current reference. "Clear Reference" is enabled only there.
    menu.addItem (slotMenuUseAsReference, juce::String::fromUTF8 ("Use as Reference\xe2\x80\xa6"), ! slot.empty && slot.kind == CurveKind::response,
                  isReference);
    menu.addItem (slotMenuClearReference, "Clear Reference", isReference);
    return menu;
}

void PluginEditor::slotMenuItemChosen (int slotIndex, int itemId)
{
    if (itemId == slotMenuUseAsReference)
        askReferenceTolerance (slotIndex);
    else if (itemId == slotMenuClearReference && reference.has_value() && reference->slot == slotIndex)
        clearReference();
}

void PluginEditor::showSlotMenu (int slotIndex)
{
    // If the editor is deleted while the menu is open, the callback does nothing.
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    makeSlotMenu (slotIndex).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&plotSlots[(size_t) slotIndex]->nameLabel),
                                            [safeThis, slotIndex] (int chosen)
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->slotMenuItemChosen (slotIndex, chosen);
                                            });
}

void PluginEditor::askReferenceTolerance (int slotIndex)
{
    if (plotSlots[(size_t) slotIndex]->empty || plotSlots[(size_t) slotIndex]->kind != CurveKind::response)
        return;

    // Choosing the same slot again proposes its current tolerance. Any other slot starts from the
    // default of 1 dB.
    const auto proposed = reference.has_value() && reference->slot == slotIndex ? reference->toleranceDb : ReferenceSlot::defaultToleranceDb;
    juce::Component::SafePointer<PluginEditor> safeThis (this);

    auto take = [safeThis, slotIndex] (const juce::String& typed)
    {
        if (safeThis == nullptr)
            return;

        const auto tolerance = ReferenceSlot::parseTolerance (typed);

        if (! tolerance)
        {
            safeThis->showMessage (juce::AlertWindow::WarningIcon, "Reference Not Set",
                                   "\"" + typed.trim() + "\" is no tolerance: type a number of dB above 0 and at most "
                                       + juce::String (ReferenceSlot::largestToleranceDb, 0) + ", such as 1 or 0.5.");
            return;
        }

        // useAsReference checks the slot again, since it may have been emptied while the dialog
        // was open.
        safeThis->useAsReference (slotIndex, *tolerance);
    };

    // When the hook is set, it is asked for the tolerance instead of the dialog, and it is handed
    // the same handler to call.
    if (onAskTolerance != nullptr)
    {
        onAskTolerance (slotIndex, std::move (take));
        return;
    }

    auto* window = new juce::AlertWindow ("Use as Reference",
                                          "Slot " + juce::String (slotIndex + 1) + " becomes the reference: the live curve's points that lie "
                                              "further from its curve than the tolerance show red (both curves taken relative to the "
                                              "live curve's first point).",
                                          juce::AlertWindow::NoIcon, this);
    window->addTextEditor ("tolerance", ReferenceSlot::toleranceText (proposed), "Tolerance, dB:");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    // The final true lets the window delete itself once it is dismissed. Only result 1, the OK
    // button or the return key, reads the field; Cancel or escape gives 0 and sets nothing.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow, take = std::move (take)] (int result)
                                                                        {
                                                                            if (result == 1 && safeWindow != nullptr)
                                                                                take (safeWindow->getTextEditorContents ("tolerance"));
                                                                        }),
                             true);
}

} // namespace curvix
