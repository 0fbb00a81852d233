#pragma once

#include <optional>
#include <string>

namespace curvix::analysis
{

/**
    Writes a pickup's values (inductance, capacitance, resistances, resonance frequencies, Q and
    levels) as the Pickup window and curvix-analyse's report show them, so that both say the same
    thing the same way and differ only where their readers do:

    - the window, for people: a space between number and unit ("474.9 pF", "111.1 kΩ"),
      frequencies in Hz below 1 kHz and in kHz above ("940.0 Hz", "4.632 kHz"), Q to two
      decimals, levels to one;
    - the report, for people and scripts alike: the unit straight after the number as
      parseSiValue() reads it back ("474.9pF", "111.1kohm"), frequencies in Hz to one decimal,
      Q to three decimals, levels to two, and "-" for a value that is not there (NaN).

    Values with a unit keep four significant digits (see formatSiValue()).
*/
class PickupValueText
{
public:
    /** Who reads the values. */
    enum class Reader
    {
        window,
        report
    };

    explicit PickupValueText (Reader readerToWriteFor) noexcept : reader (readerToWriteFor) {}

    /** An inductance in henries: "2.501 H" or "2.501H". */
    std::string inductance (double henries) const;

    /** A capacitance in farads: "474.9 pF" or "474.9pF". */
    std::string capacitance (double farads) const;

    /** A resistance in ohms: "111.1 kΩ" or "111.1kohm". */
    std::string resistance (double ohms) const;

    /** The loss resistance that the measured Q asks for, or the sentence that says there is none. */
    std::string lossResistance (const std::optional<double>& ohms) const;

    /** A frequency in hertz: "4.632 kHz" or "4631.8 Hz". */
    std::string frequency (double hz) const;

    /** A quality factor, without a unit: "6.89" or "6.894". */
    std::string q (double quality) const;

    /** A level difference in dB: "5.3 dB" or "5.32 dB". */
    std::string level (double db) const;

    /** What lossResistance() says when the measured Q needs no loss. */
    static constexpr const char* noLossText = "none (the measured Q is not lower)";

private:
    std::string withUnit (double value, const char* unit) const;
    std::string decimals (double value, int places) const;

    Reader reader;
};

} // namespace curvix::analysis
