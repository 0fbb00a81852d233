// The settings file's keys: the names stored in files users already have, and no key that the
// application shell and the editor would both write.

#include "app/ApplicationSettingsKeys.h"
#include "editor/SettingsKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace curvix;

// Each entry pairs a key constant with the literal name it must equal, so a constant whose text
// changes fails here instead of orphaning the values already stored under the old name.
TEST (SettingsKeys, EveryKeyKeepsItsStoredNameAndBelongsToOneOwner)
{
    struct Key
    {
        const char* key;
        const char* stored;
    };

    // The four application-shell keys and the editor's keys share one list, so the duplicate check
    // below runs across both headers.
    const Key keys[] = {
        {ApplicationSettingsKeys::windowX, "windowX"},
        {ApplicationSettingsKeys::windowY, "windowY"},
        {ApplicationSettingsKeys::audioSetup, "audioSetup"},
        {ApplicationSettingsKeys::filterState, "filterState"},
        {SettingsKeys::viewOptions, "viewOptions"},
        {SettingsKeys::pickupAddedCapacitance, "pickupAddedCapacitance"},
        {SettingsKeys::pickupDcResistance, "pickupDcResistance"},
        {SettingsKeys::pickupLoadResistance, "pickupLoadResistance"},
        {SettingsKeys::pickupLoadCapacitance, "pickupLoadCapacitance"},
        {SettingsKeys::pickupCableCapacitance, "pickupCableCapacitance"},
        {SettingsKeys::pickupVolumePot, "pickupVolumePot"},
        {SettingsKeys::pickupTonePot, "pickupTonePot"},
        {SettingsKeys::pickupAmplifierInput, "pickupAmplifierInput"},
        {SettingsKeys::plotFolder, "plotFolder"},
        {SettingsKeys::tableFolder, "tableFolder"},
        {SettingsKeys::imageFolder, "imageFolder"},
        {SettingsKeys::calibrationFolder, "calibrationFolder"},
        {SettingsKeys::rigCalibration, "rigCalibration"},
        {SettingsKeys::autoLevel, "autoLevel"},
        {SettingsKeys::referenceSlot, "referenceSlot"},
        {SettingsKeys::referenceTolerance, "referenceTolerance"},
        {SettingsKeys::impedanceOpen, "impedanceOpen"},
        {SettingsKeys::impedanceShort, "impedanceShort"},
    };

    // std::set::insert returns false in .second when the text is already present, which is what
    // flags a duplicate.
    std::set<std::string> seen;

    for (const auto& k : keys)
    {
        // STREQ compares characters, not pointers, so two separate constants with the same text
        // still count as equal here.
        EXPECT_STREQ (k.key, k.stored);
        // A key whose text matches an earlier entry, from either header, fails here and is named
        // in the message.
        EXPECT_TRUE (seen.insert (k.key).second) << k.key << " is used twice";
    }
}
