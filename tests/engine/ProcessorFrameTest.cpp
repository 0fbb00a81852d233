/*
 * Checks the processor's fixed frame: the twelve parameters in order with their IDs, names,
 * ranges, defaults and meter categories, the bus layout and fixed answers, and how frequency text
 * is parsed and clamped. It also checks that moving one swipe bound pushes the other and that
 * saved state round-trips. Foreign, truncated or non-numeric state blocks are checked to leave
 * values alone, and switches missing from an older state load as off. Two helpers read and set
 * plain (unnormalised) values by parameter ID, and `setValue` also pumps the message loop so
 * coupled updates land before the next read.
 */
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace curvix;

namespace
{
float valueOf (PluginProcessor& p, const char* id)
{
    // getRawParameterValue gives the atomic holding the plain value, so 120 for induxorR reads
    // back as 120 and not as its 0..1 position.
    return p.parameters.getRawParameterValue (id)->load();
}

void setValue (PluginProcessor& p, const char* id, float plainValue)
{
    // A null result for an unknown ID is not checked, so every ID passed here must be one of the
    // twelve.
    auto* parameter = p.parameters.getParameter (id);
    // setValueNotifyingHost takes a normalised value, so the plain value is mapped through the
    // parameter's own range first; 10000 on the 40..20000 swipe range does not become 0.5.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));

    // The other bound follows on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

TEST (ProcessorFrame, ParametersInOrderWithTheirRanges)
{
    PluginProcessor p;

    struct Expected
    {
        const char* id;
        const char* name;
        float start, end, defaultValue;
        bool otherMeter;
    };

    const Expected expected[] = {
        {"6dbOctave", "-6db/octave", 0, 1, 1, false},
        {"induxorLoad", "Induxor load", 0, 1, 0, false},
        {"induxorR", "Induxor Resistance, Ohm", 1, 10000, 120, true},
        {"induxorL", "Induxor Inductance, mH", 0.1f, 300, 0.4f, true},
        {"swipeLowFrequency", "Swipe Start", 40, 20000, 40, true},
        {"swipeHighFrequency", "Swipe End", 40, 20000, 10000, true},
        {"inputGain", "Input Gain", -20, 20, 0, false},
        {"outputLevel", "Output Level", 0, 1, 0.25f, false},
        {"syncDetection", "Synchronous detection", 0, 1, 1, false},
        {"fastSweep", "Fast sweep", 0, 1, 0, false},
        {"impedanceMode", "Impedance", 0, 1, 0, false},
        {"impedanceReference", "Impedance Reference, Ohm", 10, 10.0e6f, 100.0e3f, true},
    };

    const auto& all = p.getParameters();
    // An exact count match lets the loop below index `expected[i]` without running past the table.
    ASSERT_EQ (all.size(), (int) std::size (expected));

    for (int i = 0; i < all.size(); ++i)
    {
        // A parameter that is not a RangedAudioParameter gives nullptr, and ASSERT_NE stops the
        // test before it is dereferenced.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (parameter, nullptr);
        const auto& e = expected[i];
        EXPECT_EQ (parameter->getParameterID(), juce::String (e.id));
        // A limit of 100 characters keeps the longest name, "Impedance Reference, Ohm", whole.
        EXPECT_EQ (parameter->getName (100), juce::String (e.name));
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, e.start) << e.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, e.end) << e.id;
        // Defaults are read as plain values, so the 0.4 mH default of induxorL is compared in mH.
        EXPECT_FLOAT_EQ (valueOf (p, e.id), e.defaultValue) << e.id;
        EXPECT_EQ (parameter->getCategory() == juce::AudioProcessorParameter::otherMeter, e.otherMeter) << e.id;
    }

    // Output level and input gain step in 0.01, so a value set between steps snaps to the nearest
    // hundredth.
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("outputLevel")->getNormalisableRange().interval, 0.01f);
    EXPECT_FLOAT_EQ (p.parameters.getParameter ("inputGain")->getNormalisableRange().interval, 0.01f);
    // getText takes the normalised value, so getValue is passed through unchanged; the low bound
    // shows "40 Hz" and the high bound shows "10.0 kHz" with one decimal.
    EXPECT_EQ (p.parameters.getParameter ("swipeLowFrequency")->getText (p.parameters.getParameter ("swipeLowFrequency")->getValue(), 20),
               "40 Hz");
    EXPECT_EQ (p.parameters.getParameter ("swipeHighFrequency")->getText (p.parameters.getParameter ("swipeHighFrequency")->getValue(), 20),
               "10.0 kHz");
    EXPECT_EQ (p.parameters.state.getType().toString(), "Curvix");
}

TEST (ProcessorFrame, FixedAnswersAndBuses)
{
    PluginProcessor p;
    EXPECT_EQ (p.getName(), "Curvix");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorFrame, TextTypedIntoAFrequencyKnobIsClampedIntoItsRange)
{
    PluginProcessor p;
    auto* low = p.parameters.getParameter ("swipeLowFrequency");
    // The "k" suffix multiplies by 1000 with or without "Hz", so "1.2k" and "1.2 kHz" both give
    // 1200.
    EXPECT_NEAR (low->convertFrom0to1 (low->getValueForText ("1.2k")), 1200.0f, 0.05f);
    EXPECT_NEAR (low->convertFrom0to1 (low->getValueForText ("1.2 kHz")), 1200.0f, 0.05f);
    // 50000 lies above the 20000 top of the range and clamps to it, just as "12" clamps up to 40.
    EXPECT_FLOAT_EQ (low->convertFrom0to1 (low->getValueForText ("50k")), 20000.0f);
    EXPECT_FLOAT_EQ (low->convertFrom0to1 (low->getValueForText ("12")), 40.0f);

    // A text that is no value reads as the value the knob has.
    low->setValueNotifyingHost (low->convertTo0to1 (500.0f));
    // The knob is first moved to 500 so that the fallback can be told apart from the 40 Hz
    // default.
    EXPECT_NEAR (low->convertFrom0to1 (low->getValueForText ("nothing")), 500.0f, 0.05f);
}

TEST (ProcessorFrame, BoundCouplingKeepsHighBoundAboveLowBound)
{
    struct Case
    {
        const char* description;
        float low, high;   // starting bounds
        const char* moved; // which bound the user sets
        float newValue;
        float expectedLow, expectedHigh, tolerance;
    };

    // Expected values imply a ratio of 1.1 between the bounds: low 4800 pushes high to 4800 × 1.1
    // = 5280, and high 1000 pushes low to 1000 / 1.1 ≈ 909.09. A push is clamped at the range
    // ends: 19000 × 1.1 = 20900 stops at 20000, and 40 / 1.1 ≈ 36.4 stops at 40.
    const Case cases[] = {
        {"low raised into high pushes high", 40, 5000, "swipeLowFrequency", 4800, 4800, 5280, 0.5f},
        {"high lowered onto low pushes low", 950, 20000, "swipeHighFrequency", 1000, 909.09f, 1000, 0.5f},
        {"push stops at the top of the range", 40, 10000, "swipeLowFrequency", 19000, 19000, 20000, 0.01f},
        {"far enough apart: nothing moves", 40, 10000, "swipeLowFrequency", 1000, 1000, 10000, 0.01f},
        {"high lowered to bottom pushes low to 40", 100, 10000, "swipeHighFrequency", 40, 40, 40, 0.01f},
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh processor, so a push in one case cannot carry into the next.
        PluginProcessor p;
        // Each case's starting pair is at least 1.1 apart, so the setup itself pushes nothing
        // before the moved bound is set.
        setValue (p, "swipeHighFrequency", c.high);
        setValue (p, "swipeLowFrequency", c.low);
        setValue (p, c.moved, c.newValue);
        EXPECT_NEAR (valueOf (p, "swipeLowFrequency"), c.expectedLow, c.tolerance) << c.description;
        EXPECT_NEAR (valueOf (p, "swipeHighFrequency"), c.expectedHigh, c.tolerance) << c.description;
    }
}

TEST (ProcessorFrame, StateRoundTripsAndForeignBlocksAreIgnored)
{
    PluginProcessor source;
    setValue (source, "induxorR", 2200.0f);
    setValue (source, "swipeHighFrequency", 15000.0f);
    setValue (source, "outputLevel", 0.5f);
    setValue (source, "6dbOctave", 0.0f); // off: not what a fresh processor has

    juce::MemoryBlock state;
    // The source differs from the defaults in four values, so a restore that fell back to defaults
    // would fail every check below.
    source.getStateInformation (state);

    PluginProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (valueOf (restored, "induxorR"), 2200.0f, 0.5f);
    EXPECT_NEAR (valueOf (restored, "swipeHighFrequency"), 15000.0f, 1.0f);
    EXPECT_FLOAT_EQ (valueOf (restored, "outputLevel"), 0.5f);
    // The diagnostics show the restored switch, not only the stored value.
    EXPECT_FALSE (restored.getDiagnostics().sixDbOctaveOn);

    // The restored output level reaches the smoother through parameterChanged.
    restored.prepareToPlay (48000.0, 512);
    // The check comes after prepareToPlay, so it sees the smoother target that prepareToPlay left.
    EXPECT_FLOAT_EQ (restored.getDiagnostics().outputLevelTarget, 0.5f);

    // Blocks that are not a "Curvix" parameter tree change nothing.
    juce::MemoryBlock foreign;
    // A valid binary XML block whose root tag is not "Curvix".
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), foreign);
    const juce::String garbage ("not a state block at all");

    PluginProcessor untouched;
    untouched.setStateInformation (foreign.getData(), (int) foreign.getSize());
    untouched.setStateInformation (garbage.toRawUTF8(), (int) garbage.getNumBytesAsUTF8());
    // Only the first 3 bytes of a valid state are passed, so this is a truncated block.
    untouched.setStateInformation (state.getData(), 3);
    untouched.setStateInformation (nullptr, 0);
    // After four rejected blocks the values are still the defaults 120 and 10000.
    EXPECT_FLOAT_EQ (valueOf (untouched, "induxorR"), 120.0f);
    EXPECT_FLOAT_EQ (valueOf (untouched, "swipeHighFrequency"), 10000.0f);
}

TEST (ProcessorFrame, MeasuringSwitchesRoundTripAndAnOlderStateLoadsThemOff)
{
    PluginProcessor p;
    EXPECT_TRUE (p.isSyncDetectionOn()) << "a fresh installation measures synchronously";
    EXPECT_FALSE (p.isFastSweepOn());

    EXPECT_FALSE (p.isImpedanceModeOn()) << "a fresh installation measures responses";

    p.parameters.getParameter ("syncDetection")->setValueNotifyingHost (1.0f);
    p.parameters.getParameter ("fastSweep")->setValueNotifyingHost (1.0f);
    p.parameters.getParameter ("impedanceMode")->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (p.isSyncDetectionOn() && p.isFastSweepOn() && p.isImpedanceModeOn());

    juce::MemoryBlock state;
    p.getStateInformation (state);
    PluginProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.isSyncDetectionOn());
    EXPECT_TRUE (restored.isFastSweepOn());
    EXPECT_TRUE (restored.isImpedanceModeOn());

    // A settings file written before the switches existed holds the other eight parameters only.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    // Dropping these four of the twelve PARAM children leaves the eight that the check below
    // expects.
    for (auto* id : {"syncDetection", "fastSweep", "impedanceMode", "impedanceReference"})
        xml->removeChildElement (xml->getChildByAttribute ("id", id), true);

    ASSERT_EQ (xml->getNumChildElements(), 8);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (*xml, older);
    // `restored` had all three switches on, so these checks show that missing entries load as off.
    // Sync detection loads off even though a fresh processor starts with it on.
    restored.setStateInformation (older.getData(), (int) older.getSize());
    EXPECT_FALSE (restored.isSyncDetectionOn());
    EXPECT_FALSE (restored.isFastSweepOn());
    EXPECT_FALSE (restored.isImpedanceModeOn()) << "an older state measures responses";

    // A state that chose the plain RMS keeps it.
    p.parameters.getParameter ("syncDetection")->setValueNotifyingHost (0.0f);
    p.getStateInformation (state);
    PluginProcessor plain;
    plain.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (plain.isSyncDetectionOn());
}

TEST (ProcessorFrame, StateHoldsOnlyTheParameterTree)
{
    PluginProcessor p;
    juce::MemoryBlock state;
    p.getStateInformation (state);

    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Curvix");
    // One child for each of the twelve parameters, and nothing else in the tree.
    EXPECT_EQ (xml->getNumChildElements(), 12);

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("id"));
        EXPECT_TRUE (child->hasAttribute ("value"));
    }
}

TEST (ProcessorFrame, PrepareSwitchesGeneratorAndSweepOff)
{
    PluginProcessor p;
    p.generatorOn = true;
    p.swipingOn = true;
    // prepareToPlay clears both switches even when they were on before it.
    p.prepareToPlay (48000.0, 512);
    EXPECT_FALSE ((bool) p.generatorOn.getValue());
    EXPECT_FALSE ((bool) p.swipingOn.getValue());
    // 24 is the expected settle count at 48000 Hz with 512-sample blocks.
    EXPECT_EQ (p.getDiagnostics().settleBlocks, 24);
}

TEST (ProcessorFrame, StoredValuesThatAreNotNumbersAreIgnored)
{
    struct Case
    {
        const char* stored;
        float expected;
    };

    // What a damaged settings file may hold; the parameter keeps its value for anything that
    // is not a finite number.
    const Case cases[] = {
        { "4700", 4700.0f }, { "nan", 120.0f }, { "inf", 120.0f }, { "", 120.0f }, { "ohm", 120.0f },
        { "1e99999999999999999", 120.0f }, { "-1e99999999999999999", 120.0f }, { "1e-99999999999999", 1.0f },
    };

    for (const auto& c : cases)
    {
        // The root tag must be "Curvix", or the block is ignored as foreign, as shown above.
        juce::XmlElement state ("Curvix");
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", "induxorR");
        param->setAttribute ("value", c.stored);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);

        PluginProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (p.parameters.getRawParameterValue ("induxorR")->load(), c.expected, 0.01f) << "'" << c.stored << "'";
    }
}
