// curvix-measure: measures a frequency response (or the rig's calibration) through an audio
// device without the window, and judges it against a known good curve or a band.

#include "MeasureCommand.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
    std::atomic<bool> stopRequested {false};

    extern "C" void requestStop (int)
    {
        stopRequested.store (true);
    }
} // namespace

int main (int argc, char* argv[])
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    const std::vector<std::string> arguments (argv + 1, argv + argc);
    curvix::measure::MeasureIo io {std::cout, std::cerr, isatty (STDERR_FILENO) != 0, stopRequested};
    return curvix::measure::runMeasure (arguments, io);
}
