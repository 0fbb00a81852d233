#pragma once

#include "pickup-model/PickupModel.h"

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

} // namespace curvix::sim
