/*
 * Turns a completed impedance pass or the settings text into a standard, and back into settings
 * text. Both constructors keep only points that have a magnitude and a phase, and refuse fewer
 * than minimumPoints with a reason in problem. ohmsAt() interpolates through the analysis
 * functions, and summary() builds the window's one-line description.
 */
#include "editor/ImpedanceStandard.h"

#include "analysis/CurveTextHeader.h"
#include "analysis/ImpedanceText.h"
#include "analysis/PickupValueText.h"
#include "editor/SettingsKeys.h"
#include "plots/FrequencyScale.h"
#include "plots/ImpedanceFile.h"

#include <algorithm>

namespace curvix
{

namespace
{
    std::vector<analysis::ImpedancePoint> usablePoints (const std::vector<analysis::ImpedancePoint>& points)
    {
        std::vector<analysis::ImpedancePoint> usable;
        // copy_if keeps the points in their original order.
        std::copy_if (points.begin(), points.end(), std::back_inserter (usable), analysis::hasComplexValue);
        return usable;
    }

    juce::String tooFew (size_t count)
    {
        // For one point this reads "only 1 point came back with a magnitude and a phase".
        return "only " + juce::String ((int) count) + (count == 1 ? " point" : " points") + " came back with a magnitude and a phase";
    }
} // namespace

juce::String ImpedanceStandard::nameOf (Kind kind)
{
    return kind == Kind::open ? "open" : "short";
}

const char* ImpedanceStandard::settingsKey (Kind kind)
{
    return kind == Kind::open ? SettingsKeys::impedanceOpen : SettingsKeys::impedanceShort;
}

std::optional<ImpedanceStandard> ImpedanceStandard::fromPass (const PlotData& pass, juce::Time when, juce::String& problem)
{
    ImpedanceStandard standard;
    standard.points = usablePoints (ImpedanceFile::pointsOf (pass));
    // The date is set before the count check, but a refused pass returns nothing, so it is
    // discarded.
    standard.date = when.formatted ("%Y-%m-%d %H:%M:%S");

    if ((int) standard.points.size() < minimumPoints)
    {
        problem = tooFew (standard.points.size());
        return std::nullopt;
    }

    return standard;
}

std::optional<ImpedanceStandard> ImpedanceStandard::fromSettingsText (const juce::String& text, juce::String& problem)
{
    const auto bytes = text.toStdString();
    auto read = analysis::readImpedanceText (bytes, {});

    if (! read.error.empty())
    {
        // The reader's own error text becomes the reason.
        problem = juce::String::fromUTF8 (read.error.c_str());
        return std::nullopt;
    }

    ImpedanceStandard standard;
    standard.points = usablePoints (read.curve.points);
    standard.date = juce::String::fromUTF8 (analysis::curveTextHeaderDate (bytes).c_str());

    if ((int) standard.points.size() < minimumPoints)
    {
        problem = tooFew (standard.points.size());
        return std::nullopt;
    }

    return standard;
}

juce::String ImpedanceStandard::settingsText (Kind kind) const
{
    // The curve is named "open" or "short", so the stored text says which standard it holds.
    const analysis::NamedImpedance curve {nameOf (kind).toStdString(), points};
    const auto text = analysis::buildImpedanceText (curve, date.toStdString(), JUCE_APPLICATION_VERSION_STRING);
    return juce::String::fromUTF8 (text.c_str(), (int) text.size());
}

std::optional<double> ImpedanceStandard::ohmsAt (Kind kind, double hz) const
{
    const auto z = kind == Kind::open ? analysis::openImpedanceAt (points, hz) : analysis::shortImpedanceAt (points, hz);
    // Only the magnitude of the complex impedance is returned; the phase is dropped.
    return z.has_value() ? std::optional<double> (std::abs (*z)) : std::nullopt;
}

juce::String ImpedanceStandard::summary (Kind kind) const
{
    if (points.empty())
        return {};

    auto hz = 1000.0;

    if (! ohmsAt (kind, hz).has_value())
        hz = points[points.size() / 2].hz;

    // The formatter is built on the first call and reused.
    static const analysis::PickupValueText valueText (analysis::PickupValueText::Reader::window);
    // If even the middle frequency gives no value, the middle point's stored magnitude is used.
    const auto ohms = ohmsAt (kind, hz).value_or (points[points.size() / 2].ohms);
    return juce::String ((int) points.size()) + " points, " + juce::String::fromUTF8 (valueText.resistance (ohms).c_str()) + " at "
           + FrequencyScale::formatFrequency (hz);
}

} // namespace curvix
