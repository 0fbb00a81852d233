// The curve's name in a text file's comment header, as Curvix and measuring programs write it.

#include "analysis/CurveTextHeader.h"

#include <gtest/gtest.h>

#include <string>

namespace curvix::analysis
{
namespace
{
    TEST (CurveTextHeader, FindsTheNameWhereTheHeaderGivesOne)
    {
        const std::pair<const char*, const char*> cases[] {
            // Curvix's own layout: the name first, then the date and the program's line.
            {"* Tele neck\r\n* 2025-01-02 10:00:00\r\n* Curvix 1.2.305\r\n* Frequency (Hz)\tLevel (dB)\tPhase (degrees)\r\n40.00\t0.0000\t0\r\n", "Tele neck"},
            {"\xef\xbb\xbf* Strat bridge\n* 2025-01-02 10:00:00\n* Curvix 1.2.305\n40\t0\n", "Strat bridge"},
            {"* (no name)\r\n* 2025-01-02 10:00:00\r\n* Curvix 1.2.305\r\n40.00\t0.0000\t0\r\n", ""},
            // A labelled name, from any program, wins.
            {"* Measurement data\n* Measurement: P90 cover on\n* Smoothing: none\n40 0\n", "P90 cover on"},
            {"# name:   humbucker A  \n40;0\n", "humbucker A"},
            // No name in the header: another program's plain comments, no header at all, or a
            // name after the data began.
            {"* Measurement data measured by a network analyser\n* Dated: today\n40 0\n", ""},
            {"40\t0\n50\t1\n", ""},
            {"40\t0\n* Name: too late\n50\t1\n", ""},
            {"", ""},
        };

        for (const auto& [text, name] : cases)
            EXPECT_EQ (curveTextHeaderName (text), name) << text;
    }

    TEST (CurveTextHeader, AVeryLongNameIsCutAtACharacter)
    {
        std::string name;

        while (name.size() < maxHeaderNameBytes + 10)
            name += "\xc3\xa9"; // two bytes each

        const auto found = curveTextHeaderName ("* Name: " + name + "\n40 0\n");
        EXPECT_LE (found.size(), maxHeaderNameBytes);
        EXPECT_EQ (found.size() % 2, 0u);
        EXPECT_EQ (found, name.substr (0, found.size()));
    }

    TEST (CurveTextHeader, FindsTheDateOnTheSecondCommentLine)
    {
        const std::pair<const char*, const char*> cases[] {
            {"* open\r\n* 2026-12-13 20:15:07\r\n* Curvix 1.2.305\r\n40.00\t1000000\t-0.5\r\n", "2026-12-13 20:15:07"},
            {"# short\n# 2026-01-02 08:05\n40 0.5 0\n", "2026-01-02 08:05"},
            // Not a date and a time there: no date, nor one from any other line.
            {"* open\r\n* (no date)\r\n* 2026-12-13 20:15:07\r\n40 0\r\n", ""},
            {"* open\r\n* 13.12.2026 20:15\r\n40 0\r\n", ""},
            {"* 2026-12-13 20:15:07\r\n40 0\r\n* 2026-12-13 20:15:07\r\n", ""},
            {"", ""},
        };

        for (const auto& [text, date] : cases)
            EXPECT_EQ (curveTextHeaderDate (text), date) << text;
    }

    TEST (CurveTextHeader, WritesTheLinesItReadsTheNameFrom)
    {
        const struct
        {
            const char* name;
            const char* date;
            const char* lines;
            const char* nameRead;
        } cases[] {
            {"Tele neck", "2026-12-13 20:15:07", "* Tele neck\r\n* 2026-12-13 20:15:07\r\n* Curvix 1.2.3\r\n", "Tele neck"},
            {"neck\r\nbridge", "13.12.2026\n20:15", "* neck  bridge\r\n* 13.12.2026 20:15\r\n* Curvix 1.2.3\r\n", "neck  bridge"},
            {"", "", "* (no name)\r\n* (no date)\r\n* Curvix 1.2.3\r\n", ""},
        };

        for (const auto& c : cases)
        {
            const auto lines = curveTextHeaderLines (c.name, c.date, "1.2.3");
            EXPECT_EQ (lines, c.lines);
            EXPECT_EQ (curveTextHeaderName (lines + "40\t0\r\n"), c.nameRead);
        }

        EXPECT_EQ (asOneCommentLine ("a\rb\nc\r\nd"), "a b c  d");
    }
} // namespace
} // namespace curvix::analysis
