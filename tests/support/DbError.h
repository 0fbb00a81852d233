#pragma once

#include <cmath>

/**
    How far a measured amplitude (an RMS, a peak, a tone's magnitude) lies from the one
    expected, in dB: positive when the measurement reads high. Plain C++, so that the probes
    beside the command-line tools use it as the GoogleTest suites do.
*/
inline double levelDifferenceDb (double measured, double expected)
{
    return 20.0 * std::log10 (measured / expected);
}

/** The size of a measured amplitude's error in dB, whichever way it lies. */
inline double dbError (double measured, double expected)
{
    return std::abs (levelDifferenceDb (measured, expected));
}
