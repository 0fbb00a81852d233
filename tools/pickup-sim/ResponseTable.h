#pragma once

#include "pickup-model/PickupModel.h"

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace curvix::sim
{

/** The application's sweep frequencies, in Hz: 40 Hz and then 100 steps per decade,
    40 x 10^(i/100) rounded to whole hertz, up to the last one not above 20 kHz (270 points,
    40 Hz to 19591 Hz). */
std::vector<double> sweepTableFrequencies();

/** The model's own digital response (gain included, latency and noise excluded) at every
    sweep frequency, in dB relative to the first one (40 Hz), as the application's CSV export
    writes a curve: a header line "Frequency, (Hz)" TAB "DUT", then one line per frequency with
    the frequency to 2 decimals, a TAB and the level to 4 decimals; every line ends with CR LF.
    The model must be prepared. */
std::string formatResponseTable (const PickupModel& model);

/** The model's exact phase at every sweep frequency in degrees (latency excluded), unwrapped
    along the table from 40 Hz, in the layout of formatResponseTable(): a header line
    "Frequency, (Hz)" TAB "Phase (degrees)", then the frequency to 2 decimals and the phase to 3.
    The model must be prepared. */
std::string formatPhaseTable (const PickupModel& model);

/** An impedance at every sweep frequency as impedance text (the layout of .zma files): a comment
    line "* Frequency (Hz)" TAB "Impedance (ohm)" TAB "Phase (degrees)", then one line per
    frequency with the frequency to 2 decimals, the magnitude in ohms to 4 and the phase in
    degrees to 4 (from -180 to 180), TAB-separated; every line ends with CR LF. */
std::string formatImpedanceTable (const std::function<std::complex<double> (double hz)>& impedance);

/** The model's values as --print-model writes them: one line per value, its name, a TAB and
    the number, LF line ends. First the resonance as the digital filter rings at the sample rate
    it is prepared for ("f0Hz", "q": what a fit of a second-order response to a curve measured
    through it finds, see PickupModel::digitalResonance()), then the circuit's own
    ("circuitF0Hz", "circuitQ"), the frequency where the exciter current starts to fall
    ("exciterCornerHz"), the sample rate and the electrical values. The model must be prepared. */
std::string formatModelValues (const PickupModel& model);

} // namespace curvix::sim
