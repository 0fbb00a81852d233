// Reads and writes the processor state as the settings file keeps it ("filterState"), so that
// the end-to-end tests can seed parameter values and check what the application stored.
//
//   curvix_state_tool encode id=value ...   prints the encoded state with those values set
//   curvix_state_tool decode TEXT           prints one "id=value" line per parameter
//   curvix_state_tool setting FILE KEY      prints a value of a settings file (exit 1 if absent)
//   curvix_state_tool plot-points FILE      prints "frequency<TAB>dB" for each measured point of a
//                                           plot file, as the application reads it (exit 1 if unusable)

#include "engine/PluginProcessor.h"
#include "plots/PlotFile.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: curvix_state_tool encode id=value ... | decode TEXT\n";
        return 2;
    }

    const juce::String mode (argv[1]);

    if (mode == "setting" && argc >= 4)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (juce::File (juce::String (argv[2])), options);

        if (! settings.containsKey (argv[3]))
            return 1;

        std::cout << settings.getValue (argv[3]) << "\n";
        return 0;
    }

    if (mode == "plot-points" && argc >= 3)
    {
        const auto plot = curvix::readPlotFile (juce::File (juce::String (argv[2])));

        if (! plot.has_value())
            return 1;

        for (const auto& point : plot->data.points)
            if (! std::isnan (point.db))
                std::cout << juce::String (point.frequency, 2) << "\t" << juce::String (point.db, 4) << "\n";

        return 0;
    }

    curvix::PluginProcessor processor;

    if (mode == "encode")
    {
        for (int i = 2; i < argc; ++i)
        {
            const juce::String assignment (argv[i]);
            auto* parameter = processor.parameters.getParameter (assignment.upToFirstOccurrenceOf ("=", false, false));

            if (parameter == nullptr)
            {
                std::cerr << "unknown parameter in " << argv[i] << "\n";
                return 2;
            }

            parameter->setValueNotifyingHost (parameter->convertTo0to1 (assignment.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
        }

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        std::cout << block.toBase64Encoding() << "\n";
        return 0;
    }

    if (mode == "decode" && argc >= 3)
    {
        juce::MemoryBlock block;

        if (! block.fromBase64Encoding (argv[2]) || block.getSize() == 0)
        {
            std::cerr << "not an encoded state\n";
            return 1;
        }

        processor.setStateInformation (block.getData(), (int) block.getSize());

        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                std::cout << ranged->getParameterID() << "=" << ranged->convertFrom0to1 (ranged->getValue()) << "\n";

        return 0;
    }

    std::cerr << "usage: curvix_state_tool encode id=value ... | decode TEXT | setting FILE KEY\n";
    return 2;
}
