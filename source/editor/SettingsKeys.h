#pragma once

namespace curvix
{

/** The keys of the settings file that the editor reads and writes itself: what the View menu
    shows, the Pickup window's entries, the dialogs' folders, the active rig calibration, the
    reference band and the impedance fixture's standards. The application shell's keys
    (window, audio device, parameters) are in app/ApplicationSettingsKeys.h; both share one file,
    so no key may appear in both. */
namespace SettingsKeys
{
    /** What the plot view shows besides the curves: the names of the overlays switched on
        ("cursorReadout", "resonanceTable"), separated by spaces. Missing: all of them. */
    inline constexpr auto viewOptions = "viewOptions";

    /** The entries of the Pickup window, as typed ("1n", "8.2k"): the capacitor added for the
        second curve, the coil's DC resistance (empty when not measured), the measurement's
        input resistance and cable capacitance, and the load the prediction is for. Each
        missing key keeps its default. */
    inline constexpr auto pickupAddedCapacitance = "pickupAddedCapacitance";
    inline constexpr auto pickupDcResistance = "pickupDcResistance";
    inline constexpr auto pickupLoadResistance = "pickupLoadResistance";
    inline constexpr auto pickupLoadCapacitance = "pickupLoadCapacitance";
    inline constexpr auto pickupCableCapacitance = "pickupCableCapacitance";
    inline constexpr auto pickupVolumePot = "pickupVolumePot";
    inline constexpr auto pickupTonePot = "pickupTonePot";
    inline constexpr auto pickupAmplifierInput = "pickupAmplifierInput";

    /** The folders of the last files saved or loaded, one per kind: a slot's curves, the CSV
        export, the pictures, the rig calibrations. Full paths; each missing key starts the
        dialog in the documents folder (or the home folder without one). */
    inline constexpr auto plotFolder = "plotFolder";
    inline constexpr auto tableFolder = "tableFolder";
    inline constexpr auto imageFolder = "imageFolder";
    inline constexpr auto calibrationFolder = "calibrationFolder";

    /** The rig calibration divided out of every curve: the whole text of its calibration file
        (see CalibrationFile), so that it lasts from one run to the next whether or not it was
        ever saved. Missing: no calibration; a value that cannot be read or used is dropped,
        and the status line says so. */
    inline constexpr auto rigCalibration = "rigCalibration";

    /** "1" when the levels are set by a probe before every pass that starts a curve (Measure >
        Auto Level); missing or anything else: off. */
    inline constexpr auto autoLevel = "autoLevel";

    /** The reference band (see ReferenceSlot): the slot whose curve the live curve is held
        against, "1" to "4", and the tolerance in dB ("1.0"). Both are written and removed
        together; a missing or damaged one: no reference band. */
    inline constexpr auto referenceSlot = "referenceSlot";
    inline constexpr auto referenceTolerance = "referenceTolerance";

    /** The impedance fixture's standards (see ImpedanceStandard): the whole text of an impedance
        file (".zma") of the "open" (the leads apart) and of the "short" (the leads joined),
        each with the date it was measured, taken out of every impedance measured. Each is
        written and removed on its own; a missing one: no such standard; a value that cannot
        be read is dropped, and the status line says so. */
    inline constexpr auto impedanceOpen = "impedanceOpen";
    inline constexpr auto impedanceShort = "impedanceShort";
} // namespace SettingsKeys

} // namespace curvix
