#pragma once

#include "ResponseTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace curvix::sim
{

/** Checks a response table line by line against the layout of the application's CSV export
    and against the prepared model: the header, 270 rows with CR LF line ends, the frequency
    with 2 decimals and the level with 4, 0.0000 at 40 Hz, and every level equal to the model's
    own response relative to 40 Hz within the last printed decimal. */
inline void expectResponseTable (const std::string& text, const PickupModel& model)
{
    std::vector<std::string> lines;
    size_t start = 0;

    while (start < text.size())
    {
        const auto end = text.find ("\r\n", start);
        ASSERT_NE (end, std::string::npos) << "the last line does not end with CR LF";
        lines.push_back (text.substr (start, end - start));
        start = end + 2;
    }

    const auto frequencies = sweepTableFrequencies();
    ASSERT_EQ (lines.size(), 271u);
    EXPECT_EQ (lines[0], "Frequency, (Hz)\tDUT");
    EXPECT_EQ (lines[1], "40.00\t0.0000");

    const std::regex row (R"((\d+\.\d\d)\t(-?\d+\.\d\d\d\d))");
    const auto referenceDb = model.responseDb (40.0);

    for (size_t i = 1; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        EXPECT_EQ (line.find ('\r'), std::string::npos) << "stray CR in line " << i;
        EXPECT_EQ (line.find ('\n'), std::string::npos) << "stray LF in line " << i;

        std::smatch match;
        ASSERT_TRUE (std::regex_match (line, match, row)) << "line " << i << ": '" << line << "'";

        const auto hz = std::strtod (match[1].str().c_str(), nullptr);
        const auto db = std::strtod (match[2].str().c_str(), nullptr);
        const auto expectedHz = frequencies[i - 1];

        EXPECT_EQ (hz, expectedHz) << "line " << i;
        EXPECT_NEAR (db, model.responseDb (expectedHz) - referenceDb, 0.00005) << "at " << expectedHz << " Hz";
    }
}

/** Checks an impedance table line by line: the comment line, 270 rows with CR LF line ends, the
    sweep frequency with 2 decimals, the magnitude in ohms and the phase in degrees with 4, each
    equal to the given impedance within the last printed decimal. */
inline void expectImpedanceTable (const std::string& text, const std::function<std::complex<double> (double)>& impedance)
{
    std::vector<std::string> lines;
    size_t start = 0;

    while (start < text.size())
    {
        const auto end = text.find ("\r\n", start);
        ASSERT_NE (end, std::string::npos) << "the last line does not end with CR LF";
        lines.push_back (text.substr (start, end - start));
        start = end + 2;
    }

    const auto frequencies = sweepTableFrequencies();
    ASSERT_EQ (lines.size(), 271u);
    EXPECT_EQ (lines[0], "* Frequency (Hz)\tImpedance (ohm)\tPhase (degrees)");

    const std::regex row (R"((\d+\.\d\d)\t(\d+\.\d{4})\t(-?\d+\.\d{4}))");

    for (size_t i = 1; i < lines.size(); ++i)
    {
        std::smatch match;
        ASSERT_TRUE (std::regex_match (lines[i], match, row)) << "line " << i << ": '" << lines[i] << "'";

        const auto hz = frequencies[i - 1];
        const auto z = impedance (hz);
        EXPECT_EQ (std::strtod (match[1].str().c_str(), nullptr), hz) << "line " << i;
        EXPECT_NEAR (std::strtod (match[2].str().c_str(), nullptr), std::abs (z), 0.00005) << "at " << hz << " Hz";
        EXPECT_NEAR (std::strtod (match[3].str().c_str(), nullptr), std::arg (z) * 180.0 / 3.14159265358979323846, 0.00005)
            << "at " << hz << " Hz";
    }
}

} // namespace curvix::sim
