// curvix-analyse: analyses frequency-response curves from plot files, CSV exports and
// two-column text, derives a pickup's values from two curves, and fits its circuit to
// impedance curves.

#include "AnalyseCommand.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    return curvix::analyse::runAnalyse (arguments, std::cout, std::cerr);
}
