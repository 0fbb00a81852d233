// Values typed into the knobs' text boxes with unit prefixes, as on parts: "3k" in max fq is 3 kHz.

#include "editor/EditorProbe.h"

using namespace curvix;

namespace
{
/** Puts a text into a slider's text box as the box hands a finished edit to the slider. */
void enter (juce::Slider& slider, const juce::String& text)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->setText (text, juce::sendNotificationSync);
}
} // namespace

TEST_F (EditorProbeFixture, KnobsReadValuesWithUnitPrefixes)
{
    struct Case
    {
        const char* knob; // caption, or "R" / "L" for the coil's sliders
        const char* parameterID;
        const char* text;
        float expected;
    };

    const Case cases[] = {
        {"max fq", "swipeHighFrequency", "3k", 3000.0f},
        {"max fq", "swipeHighFrequency", "3 kHz", 3000.0f},
        {"max fq", "swipeHighFrequency", "12.5K", 12500.0f},
        {"min fq", "swipeLowFrequency", "500", 500.0f},
        {"min fq", "swipeLowFrequency", "0.2k", 200.0f},
        {"gain", "inputGain", "-6 dB", -6.0f},
        {"volume", "outputLevel", "500m", 0.5f},
        {"R", "induxorR", "2.2k", 2200.0f},
        {"R", "induxorR", "4.7 kOhm", 4700.0f},
        {"L", "induxorL", "400u", 0.4f},
        {"L", "induxorL", "2.5 mH", 2.5f},
    };

    auto p = probe();

    for (const auto& c : cases)
    {
        const juce::String knob (c.knob);
        auto& slider = knob == "R" ? p.resistance() : knob == "L" ? p.inductance() : p.knob (c.knob);
        auto* value = processor.parameters.getRawParameterValue (c.parameterID);

        enter (slider, c.text);
        EXPECT_NEAR (value->load(), c.expected, std::abs (c.expected) * 1.0e-3f) << c.knob << " '" << c.text << "'";

        // A text that is no value leaves the knob as it was.
        const auto before = value->load();

        for (const auto* nothing : {"three k", "3 kV", "3kk", ""})
        {
            enter (slider, nothing);
            EXPECT_EQ (value->load(), before) << c.knob << " '" << nothing << "'";
        }
    }
}
