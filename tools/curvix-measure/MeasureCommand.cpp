/*
 * Runs one measurement from the command line and returns an exit status. runMeasure parses the
 * options and reads every named file before a Session exists. Session::run then applies the stored
 * settings with the command line over them, opens the device, wires the JACK ports, waits for
 * audio, applies a calibration and the levels, and either measures the rig or the requested number
 * of passes before writing and reporting. This thread runs the message loop through pump, which
 * waitFor and watch call while polling counters that the audio callback and the processor advance.
 * Each problem becomes a Failure with its exit status, which fail prints after clearing the
 * progress line.
 */
#include "MeasureCommand.h"

#include "AnalyseReport.h"
#include "MeasureOptions.h"
#include "MeasureReport.h"

#include "analysis/CurveAnalysis.h"
#include "analysis/CurveVerdict.h"
#include "analysis/ImpedanceFit.h"
#include "analysis/ImpedanceText.h"
#include "analysis/RigCalibration.h"
#include "app/ApplicationSettingsKeys.h"
#include "app/JackRouting.h"
#include "app/PluginHolder.h"
#include "editor/SettingsKeys.h"
#include "editor/SweepClock.h"
#include "engine/ParameterIDs.h"
#include "engine/PluginProcessor.h"
#include "engine/RigPassCalibration.h"
#include "measurement/SweepTiming.h"
#include "plots/CalibrationFile.h"
#include "plots/CsvExport.h"
#include "plots/CurveFileImport.h"
#include "plots/CurveTextFile.h"
#include "plots/ImpedanceFile.h"
#include "plots/PlotFile.h"
#include "plots/PlotUuid.h"
#include "plots/XmlReader.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <optional>

namespace curvix::measure
{

namespace
{
    // The prefix of every message this command prints to the error stream.
    constexpr const char* programName = "curvix-measure";

    /** How long the return may stay too weak to start a curve before the run gives up. */
    constexpr double noSignalSeconds = 15.0;

    /** How long the device may deliver no block before it counts as stopped. */
    constexpr double silentDeviceSeconds = 3.0;

    /** How long a device, a wiring or a level probe may take to come up. */
    constexpr double startSeconds = 10.0, wiringSeconds = 5.0, levelProbeSeconds = 120.0;

    /** The longest a pass may take: far beyond the slowest sweep over the whole table. */
    constexpr double passLimitSeconds = 1800.0;

    /** A failure that ends the run: its exit status and its message. */
    struct Failure
    {
        // The exit status the run ends with; runMeasure and Session::fail return it as given.
        int status = exitSuccess;
        std::string message;
    };

    std::string utf8 (const juce::String& text) { return text.toStdString(); }

    //==============================================================================
    /** Hands the device's blocks to the processor, with the device's dropout count before each,
        and counts them. */
    class DeviceFeed : public juce::AudioIODeviceCallback
    {
    public:
        DeviceFeed (PluginProcessor& p, juce::AudioProcessorPlayer& pl) : processor (p), player (pl) {}

        // Runs on the audio thread for each block. The block is counted before anything else, and
        // the dropout count is handed to the processor before the player processes the block.
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override
        {
            // Relaxed order suffices: readers use the count alone and read no other data through
            // it.
            blocks.fetch_add (1, std::memory_order_relaxed);

            // Null before the device starts and after it stops, so no dropout count is passed
            // outside a running device.
            if (auto* device = runningDevice.load (std::memory_order_relaxed))
                processor.setDeviceDropoutCount (device->getXRunCount());

            player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            // Stored before the player is told, so the first block can already read the device's
            // dropout count.
            runningDevice.store (device);
            player.audioDeviceAboutToStart (device);
        }

        void audioDeviceStopped() override
        {
            runningDevice.store (nullptr);
            player.audioDeviceStopped();
        }

        // Read on the main thread by waitForDevice, watch and stopTone to see whether the device
        // still delivers blocks.
        std::atomic<juce::uint64> blocks {0};

    private:
        PluginProcessor& processor;
        juce::AudioProcessorPlayer& player;
        std::atomic<juce::AudioIODevice*> runningDevice {nullptr};
    };

    //==============================================================================
    /** The files the command line names, read before any device is opened. */
    struct Inputs
    {
        // The first curve of the --reference file, checked to have levels.
        std::optional<analysis::NamedCurve> reference;
        std::optional<analysis::LimitCurve> limits;
        std::optional<analysis::RigCalibration> calibration;
        // Points of the open and short impedance standards; empty when no file was given.
        std::vector<analysis::ImpedancePoint> open, shorted;
    };

    // Returns nullopt when every named file was read. The first problem stops it, with exitUsage
    // and a message naming the option and the path.
    std::optional<Failure> readInputs (const MeasureOptions& options, Inputs& inputs)
    {
        if (! options.referenceFile.empty())
        {
            auto imported = CurveFileImport::read (options.referenceFile, CurveFileImport::TextCurveName::fileName);
            // The import's own reason comes first; a refusal or an empty or levelless first curve
            // replaces it, and whatever text remains is reported.
            std::string problem = imported.reason;

            if (imported.refusal == CurveFileImport::Refusal::notAPlotFile)
                problem = "not a curve file that can be read";
            else if (imported.refusal == CurveFileImport::Refusal::notEnoughMemory)
                problem = "not enough memory";
            else if (imported.wasRead() && imported.curves.empty())
                problem = "holds no curve";
            else if (imported.wasRead())
                problem = analysis::missingLevelsError (imported.curves.front());

            if (! problem.empty())
                return Failure {exitUsage, "--reference " + options.referenceFile + ": " + problem};

            // Only the first curve of a file with several becomes the reference.
            inputs.reference = std::move (imported.curves.front());
        }

        if (! options.limitsFile.empty())
        {
            // Relative paths are resolved against the working directory, as for every file this
            // command reads or writes.
            const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.limitsFile.c_str()));
            juce::MemoryBlock bytes;

            if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
                return Failure {exitUsage, "--limits " + options.limitsFile + ": cannot be read"};

            std::string error;
            // The whole file is handed over as bytes; readLimitCurve reports its problem through
            // `error`.
            inputs.limits = analysis::readLimitCurve (std::string_view ((const char*) bytes.getData(), bytes.getSize()), error);

            if (! inputs.limits)
                return Failure {exitUsage, "--limits " + options.limitsFile + ": " + error};
        }

        // Each tuple pairs a path with the vector to fill and the option's name, so both standards
        // share one way of reading and one error format.
        for (const auto& [file, target, option] : {std::tuple {&options.openFile, &inputs.open, "--open"}, std::tuple {&options.shortFile, &inputs.shorted, "--short"}})
        {
            if (file->empty())
                continue;

            auto read = analysis::readImpedanceFile (*file);

            if (! read.error.empty())
                return Failure {exitUsage, std::string (option) + " " + *file + ": " + read.error};

            *target = std::move (read.curve.points);
        }

        if (options.calibrationFile)
        {
            const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.calibrationFile->c_str()));
            // A calibration that fails to read carries the reader's error text into the message.
            auto read = CalibrationFile::read (file);

            if (! read.calibration)
                return Failure {exitUsage, "--calibration " + *options.calibrationFile + ": " + read.error};

            inputs.calibration = std::move (read.calibration);
        }

        return std::nullopt;
    }

    //==============================================================================
    /** The application's stored settings, read and never written; nothing with --no-settings
        or where there are none. */
    std::unique_ptr<juce::PropertiesFile> openStoredSettings (bool ignore)
    {
        if (ignore)
            return nullptr;

        juce::PropertiesFile::Options options;
        options.applicationName = "Curvix";
        options.filenameSuffix = ".settings";
        options.folderName = "";
        options.osxLibrarySubFolder = "Application Support";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.doNotSave = true;

        // No stored file means the processor's defaults, with only the command line over them.
        if (! options.getDefaultFile().existsAsFile())
            return nullptr;

        return std::make_unique<juce::PropertiesFile> (options);
    }

    // An unknown id is skipped without a word. The plain value is converted into the parameter's
    // 0..1 range before it is set.
    void setParameter (PluginProcessor& processor, const char* id, double value)
    {
        if (auto* parameter = processor.parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    }

    // Switches are parameters set to 1 or 0.
    void setSwitch (PluginProcessor& processor, const char* id, bool on) { setParameter (processor, id, on ? 1.0 : 0.0); }

    /** The stored knobs and switches, then what the command line says over them. */
    void applySettings (PluginProcessor& processor, const juce::PropertiesFile* settings, const MeasureOptions& o)
    {
        if (settings != nullptr)
        {
            juce::MemoryBlock block;

            // The window's filter state is stored as base64; it is restored first, so every option
            // below overrides it. Empty or undecodable text leaves the defaults.
            if (block.fromBase64Encoding (settings->getValue (ApplicationSettingsKeys::filterState)) && block.getSize() > 0)
                processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        // Both bounds at once: the processor keeps the range open by pushing the other bound, so
        // the one that moves away from the other goes first.
        if (o.fromHz && o.toHz)
        {
            // Example: with a current range of 100–10000 Hz, asking for 20–50 Hz has toHz 50 ≤
            // 100, so the low bound goes to 20 first and then the high one to 50; asking for
            // 20000–30000 Hz moves the high bound first.
            const auto lowFirst = *o.toHz <= processor.sweptRange().first;
            setParameter (processor, lowFirst ? ParameterIDs::swipeLowFrequency : ParameterIDs::swipeHighFrequency, lowFirst ? *o.fromHz : *o.toHz);
            setParameter (processor, lowFirst ? ParameterIDs::swipeHighFrequency : ParameterIDs::swipeLowFrequency, lowFirst ? *o.toHz : *o.fromHz);
        }
        else if (o.fromHz)
        {
            setParameter (processor, ParameterIDs::swipeLowFrequency, *o.fromHz);
        }
        else if (o.toHz)
        {
            setParameter (processor, ParameterIDs::swipeHighFrequency, *o.toHz);
        }

        if (o.sixDb)
            setSwitch (processor, ParameterIDs::sixDbOctave, *o.sixDb);
        if (o.sync)
            setSwitch (processor, ParameterIDs::syncDetection, *o.sync);
        if (o.fast)
            setSwitch (processor, ParameterIDs::fastSweep, *o.fast);
        if (o.induxorLoad)
            setSwitch (processor, ParameterIDs::induxorLoad, *o.induxorLoad);
        if (o.induxorOhm)
            setParameter (processor, ParameterIDs::induxorR, *o.induxorOhm);
        // The parameter takes a thousand times the option's value: 2.5 becomes 2500.
        if (o.induxorHenry)
            setParameter (processor, ParameterIDs::induxorL, *o.induxorHenry * 1000.0);
        if (o.volume)
            setParameter (processor, ParameterIDs::outputLevel, *o.volume);
        if (o.gainDb)
            setParameter (processor, ParameterIDs::inputGain, *o.gainDb);
        if (o.impedance)
            setSwitch (processor, ParameterIDs::impedanceMode, *o.impedance);
        if (o.resistorOhm)
            setParameter (processor, ParameterIDs::impedanceReference, *o.resistorOhm);
    }

    //==============================================================================
    /** Opens the device the options and the settings name: the options first, then the stored
        setup where it is of the same kind, then the kind's default device. Nothing falls back
        to another device: a device that cannot be had is an error that names it. */
    std::optional<Failure> openDevice (juce::AudioDeviceManager& devices, const MeasureOptions& o, const juce::PropertiesFile* settings, bool twoInputs)
    {
        std::unique_ptr<juce::XmlElement> stored;

        // A stored setup counts only when it parses as XML with a DEVICESETUP tag; anything else
        // is ignored as if there were none.
        if (settings != nullptr)
            if (const auto text = settings->getValue (ApplicationSettingsKeys::audioSetup); text.isNotEmpty())
                if (auto xml = parseXml (text); xml != nullptr && xml->hasTagName ("DEVICESETUP"))
                    stored = std::move (xml);

        const auto& types = devices.getAvailableDeviceTypes();
        const auto findType = [&types] (const juce::String& name) -> juce::AudioIODeviceType*
        {
            for (auto* type : types)
                if (type->getTypeName() == name)
                    return type;
            return nullptr;
        };

        // The type from the option, else the stored one, else none.
        juce::String typeName = o.deviceType ? juce::String (*o.deviceType) : stored != nullptr ? stored->getStringAttribute ("deviceType") : juce::String();

        // As the application starts on a new machine: the first kind that has devices.
        if (typeName.isEmpty() || findType (typeName) == nullptr)
        {
            // Types are scanned in the order the manager lists them, and the first with any output
            // device is taken.
            for (auto* type : types)
            {
                type->scanForDevices();

                if (! type->getDeviceNames (false).isEmpty())
                {
                    typeName = type->getTypeName();
                    break;
                }
            }
        }

        auto* type = findType (typeName);

        if (type == nullptr)
            return Failure {exitDevice, "no audio device to measure with (neither a JACK server nor an ALSA device)"};

        // Scanned again because a type from the option or the settings was not scanned in the loop
        // above.
        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false), inputs = type->getDeviceNames (true);

        if (outputs.isEmpty() || inputs.isEmpty())
            return Failure {exitDevice, typeName == "JACK" ? std::string ("no JACK server is running (start one, or measure with --device-type ALSA)")
                                                           : utf8 ("the " + typeName + " device type finds no " + (outputs.isEmpty() ? "output" : "input") + " device")};

        // The stored device names, rate and block size apply only when the stored setup was made
        // for this same type.
        const bool sameKind = stored != nullptr && stored->getStringAttribute ("deviceType") == typeName;
        const auto pick = [&] (const std::optional<std::string>& given, const char* storedKey, const juce::StringArray& names, bool input) -> juce::String
        {
            if (given)
                return juce::String::fromUTF8 (given->c_str());

            if (sameKind && names.contains (stored->getStringAttribute (storedKey)))
                return stored->getStringAttribute (storedKey);

            // A default index of -1 is raised to 0, so the first listed device is taken.
            return names[juce::jmax (0, type->getDefaultDeviceIndex (input))];
        };

        const auto outputName = pick (o.output, "audioOutputDeviceName", outputs, false);
        const auto inputName = pick (o.input, "audioInputDeviceName", inputs, true);

        // A name given on the command line is checked here too; the message lists the names that
        // do exist.
        if (! outputs.contains (outputName))
            return Failure {exitDevice, utf8 ("no " + typeName + " output device \"" + outputName + "\" (there are: " + outputs.joinIntoString (", ") + ")")};

        if (! inputs.contains (inputName))
            return Failure {exitDevice, utf8 ("no " + typeName + " input device \"" + inputName + "\" (there are: " + inputs.joinIntoString (", ") + ")")};

        devices.setCurrentAudioDeviceType (typeName, false);
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = outputName;
        setup.inputDeviceName = inputName;
        // 0 where neither the option nor a same-kind stored setup gives a value, leaving the
        // choice to the device.
        setup.sampleRate = o.sampleRate ? *o.sampleRate : sameKind ? stored->getDoubleAttribute ("audioDeviceRate", 0.0) : 0.0;
        setup.bufferSize = o.blockSize ? *o.blockSize : sameKind ? stored->getIntAttribute ("audioDeviceBufferSize", 0) : 0;
        setup.inputChannels.clear();
        // An impedance sweep reads the drive on a second input, so it opens inputs 0 and 1;
        // everything else uses input 0 and output 0 alone.
        setup.inputChannels.setRange (0, twoInputs ? 2 : 1, true);
        setup.outputChannels.clear();
        setup.outputChannels.setBit (0);
        // Without this, the explicit channel bits set above would not be the ones opened.
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;

        if (const auto error = devices.setAudioDeviceSetup (setup, true); error.isNotEmpty())
            return Failure {exitDevice, utf8 ("the " + typeName + " device could not be opened: " + error)};

        auto* device = devices.getCurrentAudioDevice();

        if (device == nullptr || ! device->isOpen())
            return Failure {exitDevice, utf8 ("the " + typeName + " device could not be opened")};

        // The rate must match within 0.5 Hz: asking for 48000 and getting 44100 fails.
        if (o.sampleRate && std::abs (device->getCurrentSampleRate() - *o.sampleRate) > 0.5)
            return Failure {exitDevice, utf8 ("the device runs at " + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz, not at the " + juce::String (juce::roundToInt (*o.sampleRate)) + " Hz asked for")};

        // JACK is exempt because its active channels follow the port connections, which wireJack
        // makes after opening.
        if (twoInputs && device->getActiveInputChannels().countNumberOfSetBits() < 2 && device->getTypeName() != "JACK")
            return Failure {exitDevice, utf8 ("the input device \"" + inputName + "\" has no second input for an impedance sweep")};

        // An asked-for block size must be met exactly.
        if (o.blockSize && device->getCurrentBufferSizeSamples() != *o.blockSize)
            return Failure {exitDevice, utf8 ("the device runs with blocks of " + juce::String (device->getCurrentBufferSizeSamples()) + " samples, not " + juce::String (*o.blockSize))};

        return std::nullopt;
    }

    //==============================================================================
    /** One measurement run: the processor, the device and what the run has seen. */
    class Session
    {
    public:
        Session (const MeasureOptions& o, MeasureIo& io_) : options (o), io (io_) {}

        // The callback is removed before the device closes and the processor is detached last, so
        // no block reaches a processor that is leaving.
        ~Session()
        {
            devices.removeAudioCallback (&enforcer);
            devices.closeAudioDevice();
            player.setProcessor (nullptr);
        }

        int run (Inputs& inputs);

    private:
        // Runs this thread's message loop for the given time; asynchronous work such as parameter
        // changes and device events is handled only here.
        void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

        /** Waits until the condition holds, for at most `seconds`; false when it did not, or when
            the run was stopped meanwhile. */
        template <typename Condition>
        bool waitFor (double seconds, Condition condition)
        {
            // The condition is tested before the deadline, so one that already holds returns true
            // at once, even with zero seconds.
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

            while (! condition())
            {
                // A stop request or the deadline both give false; callers read stopRequested to
                // tell the two apart.
                if (io.stopRequested.load() || juce::Time::getMillisecondCounterHiRes() > deadline)
                    return false;

                pump (10);
            }

            return true;
        }

        std::optional<Failure> wireJack();
        std::optional<Failure> waitForDevice();
        std::optional<Failure> applyCalibration (Inputs& inputs);
        std::optional<Failure> setLevels();
        std::optional<Failure> watch (const std::function<bool()>& done, const char* what, bool toneOn = true);
        void stopTone();
        void showProgress (bool finalLine);
        int finishCurve (Inputs& inputs, std::vector<PlotData> passes, const PluginProcessor::PassOutcome& outcome);
        int finishCalibration();
        int finishImpedance (const PlotData& curve, const juce::File& file, const juce::String& name, const PluginProcessor::PassOutcome& outcome);
        int outcomeStatus (const PluginProcessor::PassOutcome& outcome);
        int fail (const Failure& failure);

        const MeasureOptions& options;
        MeasureIo& io;
        std::unique_ptr<juce::PropertiesFile> settings;
        PluginProcessor processor;
        juce::AudioProcessorPlayer player;
        juce::AudioDeviceManager devices;
        // feed passes the device's blocks to the player; enforcer, which is built over it, is what
        // run registers with the device.
        DeviceFeed feed {processor, player};
        PluginHolder::CallbackMaxSizeEnforcer enforcer {feed};
        std::optional<JackRouting> routing;
        // Seconds per point at a frequency, from the fast-sweep switch, for the progress line's
        // estimate of the time left.
        SweepClock clock {[this] (float hz) { return SweepTiming::integrationSeconds (hz, processor.isFastSweepOn()); }};
        // The processor's preparation count when last seen; watch takes a change as a restart of
        // the device.
        juce::uint32 preparations = 0;
        // When measuring began, in milliseconds, for the elapsed time on the progress line.
        double startedAt = 0.0;
        bool progressShown = false;
        // The line last written, so an unchanged line is not written again.
        juce::String shownProgress;
    };

    int Session::fail (const Failure& failure)
    {
        // Clears any progress line first, so the message starts on a clean line.
        showProgress (true);
        io.err << programName << ": " << failure.message << "\n";
        return failure.status;
    }

    std::optional<Failure> Session::wireJack()
    {
        // Without any --connect option the JACK ports are left as they are.
        if (! options.connectOut && ! options.connectIn && ! options.connectIn2)
            return std::nullopt;

        auto* device = devices.getCurrentAudioDevice();

        if (device == nullptr || device->getTypeName() != "JACK")
            return Failure {exitUsage, "--connect-out and --connect-in wire JACK ports: the device is not a JACK device (give --device-type JACK)"};

        // Created only once the device is open; its connections() stays empty until Curvix's ports
        // exist, which is what the wait below checks.
        routing.emplace();
        std::optional<Routing::Connections> now;

        // The assignment inside the condition keeps the last connections seen for the loop below.
        if (! waitFor (wiringSeconds, [&] { return (now = routing->connections()).has_value(); }))
            return Failure {exitDevice, "Curvix's JACK ports did not appear"};

        Routing::Connections wanted;

        // The own ports out_1, in_1 and in_2 are paired with their options; unset options are
        // skipped.
        for (const auto& [own, port] : {std::pair {"out_1", options.connectOut}, std::pair {"in_1", options.connectIn}, std::pair {"in_2", options.connectIn2}})
        {
            if (! port)
                continue;

            const auto portName = juce::String::fromUTF8 (port->c_str());

            if (! routing->portExists (portName))
                return Failure {exitDevice, "no JACK port \"" + *port + "\" to connect " + (std::string (own) == "out_1" ? "the output" : std::string (own) == "in_1" ? "the input" : "the second input") + " to (jack_lsp lists them)"};

            // A second input is only opened in impedance mode, so wiring in_2 otherwise is
            // refused.
            if (std::string (own) == "in_2" && ! processor.isImpedanceModeOn())
                return Failure {exitUsage, "--connect-in2 wires the second input of an impedance sweep: give --impedance"};

            // What the device connected by itself on this side gives way to the port asked for.
            for (const auto& c : *now)
                if (c.ownPort == own && c.otherPort != portName)
                    routing->disconnect (c);

            wanted.push_back ({own, portName});
        }

        // The connections are made only after every asked-for port has been checked.
        for (const auto& c : wanted)
            routing->connect (c);

        // Wired means each wanted connection exists, no other connection shares its own port, and
        // the device shows the matching channels active.
        const auto wired = [&]
        {
            const auto current = routing->connections();

            if (! current)
                return false;

            for (const auto& c : wanted)
            {
                if (std::find (current->begin(), current->end(), c) == current->end())
                    return false;

                for (const auto& other : *current)
                    if (other.ownPort == c.ownPort && other.otherPort != c.otherPort)
                        return false;
            }

            // The device follows its connections on this thread: its active channels show them.
            auto* d = devices.getCurrentAudioDevice();
            return d != nullptr && d->getActiveInputChannels()[0] && d->getActiveOutputChannels()[0] && (! options.connectIn2 || d->getActiveInputChannels()[1]);
        };

        // The message lists the connections as they stand, so the user can see what was made.
        if (! waitFor (wiringSeconds, wired))
            return Failure {exitDevice, "the JACK connections could not be made: " + utf8 (Routing::describe (routing->connections().value_or (Routing::Connections {}), routing->ownClientName()))};

        return std::nullopt;
    }

    std::optional<Failure> Session::waitForDevice()
    {
        // Needs the processor prepared and more than two new blocks: with 10 blocks counted
        // before, at least 13.
        const auto blocksBefore = feed.blocks.load();

        if (! waitFor (startSeconds, [&] { return processor.getPreparationCount() > 0 && feed.blocks.load() > blocksBefore + 2; }))
        {
            // A stop request is told apart from a timeout, so the status and the message say which
            // it was.
            if (io.stopRequested.load())
                return Failure {exitInterrupted, "stopped before the measurement began: nothing was written"};

            auto* device = devices.getCurrentAudioDevice();
            // A JACK device with no active input or output channels means its ports are not
            // connected.
            return Failure {exitDevice, device != nullptr && device->getTypeName() == "JACK" && (device->getActiveInputChannels().isZero() || device->getActiveOutputChannels().isZero())
                                            ? "Curvix's JACK ports are not connected: wire them, or give --connect-out and --connect-in"
                                            : "the audio device delivers no audio"};
        }

        // The baseline against which watch detects restarts.
        preparations = processor.getPreparationCount();
        return std::nullopt;
    }

    std::optional<Failure> Session::applyCalibration (Inputs& inputs)
    {
        // Rig measurement and --no-calibration both run without a calibration.
        if (! options.calibrateFile.empty() || options.noCalibration)
            return std::nullopt;

        // The calibration of the command line, else the one active in the window.
        if (! inputs.calibration && settings != nullptr)
        {
            if (const auto text = settings->getValue (SettingsKeys::rigCalibration); text.isNotEmpty())
            {
                // The window's stored calibration is read from text, under the name "calibration"
                // for its messages.
                auto read = CalibrationFile::readText (text, "calibration");

                if (! read.calibration)
                    return Failure {exitUsage, "the window's active calibration cannot be read (" + read.error + "): give --calibration FILE or --no-calibration"};

                inputs.calibration = std::move (read.calibration);
            }
        }

        if (! inputs.calibration)
            return std::nullopt;

        const auto& calibration = *inputs.calibration;
        // The calibration must cover the range the sweep will run over.
        const auto [first, last] = processor.sweptRange();

        if (const auto problem = analysis::calibrationProblem (calibration, first, last); ! problem.empty())
            return Failure {exitUsage, "the calibration \"" + calibration.name + "\" cannot be used: " + problem};

        // A calibration with no rate recorded (0) skips this check; otherwise the rates must agree
        // within 0.5 Hz.
        if (const auto rate = processor.getSampleRate(); calibration.sampleRate > 0.0 && std::abs (calibration.sampleRate - rate) > 0.5)
            return Failure {exitUsage, "the calibration \"" + calibration.name + "\" was measured at " + juce::String (juce::roundToInt (calibration.sampleRate)).toStdString()
                                           + " Hz, the device runs at " + juce::String (juce::roundToInt (rate)).toStdString() + " Hz: calibrate again, or give --no-calibration"};

        // The processor keeps a pointer into inputs; runMeasure declares inputs before the
        // session, so it outlives every use.
        processor.setRigCalibration (&calibration);
        return std::nullopt;
    }

    std::optional<Failure> Session::setLevels()
    {
        // --auto-level or its negation wins; otherwise the stored setting must be "1". Rig
        // calibration never sets levels.
        const bool wanted = options.autoLevel ? *options.autoLevel : settings != nullptr && settings->getValue (SettingsKeys::autoLevel) == "1";

        if (! wanted || ! options.calibrateFile.empty())
            return std::nullopt;

        const auto probesBefore = processor.getLevelProbesCompleted();
        processor.probeLevels();

        // The probe counter changing marks the end of the probe. toneOn is false, so watch neither
        // restarts the tone nor applies the weak-return and second-input checks.
        if (auto failure = watch ([&] { return processor.getLevelProbesCompleted() != probesBefore; }, "setting the levels", false))
            return failure;

        const auto advice = processor.getLevelAdvice();

        if (! advice.valid)
            return Failure {exitNoSignal, "setting the levels: nothing came back. Check the connections and the input"};

        // The advised volume replaces the output level; the message shows it in dB, with -100 dB
        // as the floor for silence.
        setParameter (processor, ParameterIDs::outputLevel, advice.volume);
        showProgress (true);
        io.err << programName << ": levels set: volume " << juce::String (juce::Decibels::gainToDecibels (advice.volume, -100.0f), 1)
               << " dB, the strongest return " << juce::String (advice.strongestDb, 1) << " dBFS at " << juce::String (juce::roundToInt (advice.strongestHz)) << " Hz\n";
        return std::nullopt;
    }

    // Polls every 20 ms until `done` holds. The checks run in a fixed order (stop request, silent
    // or closed device, restart, weak return, second input, time limit), the first that fails ends
    // the wait, and the progress line is updated last.
    std::optional<Failure> Session::watch (const std::function<bool()>& done, const char* what, bool toneOn)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto lastBlocks = feed.blocks.load();
        // weakSince and wrongInputsSince are reset whenever all is well, so the 15 s limits count
        // only an unbroken stretch of trouble.
        auto lastBlockTime = started, weakSince = started, wrongInputsSince = started;

        while (! done())
        {
            pump (20);
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (io.stopRequested.load())
                return Failure {exitInterrupted, std::string ("stopped while ") + what + ": the tone faded out and nothing was written"};

            // A device that stopped delivering blocks (a server gone, an interface unplugged).
            if (const auto blocks = feed.blocks.load(); blocks != lastBlocks)
            {
                lastBlocks = blocks;
                lastBlockTime = now;
            }

            auto* device = devices.getCurrentAudioDevice();

            // Three seconds without a new block count as a stopped device, even when it still
            // reports itself open.
            if (device == nullptr || ! device->isOpen() || now - lastBlockTime > silentDeviceSeconds * 1000.0)
                return Failure {exitDevice, std::string ("the audio device stopped while ") + what};

            // A device that starts anew (its connections changed) switches the tone off: the run
            // goes on over it, as the window's does.
            if (const auto count = processor.getPreparationCount(); count != preparations)
            {
                // The new count becomes the baseline so each restart is handled once; the tone is
                // switched back on only when this wait wants it.
                preparations = count;

                if (toneOn)
                {
                    processor.generatorOn = true;
                    processor.swipingOn = true;
                }
            }

            // Nothing that could start a curve came back for a long time: the wiring, the input.
            if (! toneOn || ! processor.signalTooLow.load() || processor.readActivePlot().hasData())
                weakSince = now;
            else if (now - weakSince > noSignalSeconds * 1000.0)
                return Failure {exitNoSignal, "nothing came back: the return stayed too weak to start a curve for " + std::to_string ((int) noSignalSeconds)
                                                  + " s. Check the wiring and the input, or raise --volume or --gain"};

            // An impedance sweep that cannot read the drive on its second input.
            if (const auto problem = processor.getImpedanceInputProblem(); ! toneOn || ! processor.isImpedanceModeOn() || problem == PluginProcessor::ImpedanceInput::fine)
                wrongInputsSince = now;
            else if (now - wrongInputsSince > noSignalSeconds * 1000.0)
                return problem == PluginProcessor::ImpedanceInput::singleInput
                           ? Failure {exitDevice, "the device gives Curvix one input: an impedance sweep reads the drive at the resistor on a second one"}
                           : Failure {exitNoSignal, "nothing came back on the second input: wire it to the output side of the resistor"};

            // The 1800 s limit counts from this call, so each pass gets its own limit.
            if (now - started > passLimitSeconds * 1000.0)
                return Failure {exitUnsettled, std::string ("gave up ") + what + " after " + std::to_string ((int) passLimitSeconds) + " s"};

            showProgress (false);
        }

        return std::nullopt;
    }

    void Session::stopTone()
    {
        // The generator fades out over a tenth of a second; the device runs until it has.
        processor.generatorOn = false;
        processor.swipingOn = false;
        auto* device = devices.getCurrentAudioDevice();

        // A device that is not playing has nothing to fade out.
        if (device == nullptr || ! device->isPlaying())
            return;

        // Enough blocks for 0.15 s plus two: at 48000 Hz in blocks of 256, ceil (28.125) = 29,
        // then 31. jmax keeps a zero block size from dividing by zero.
        const auto blocksForFade = (juce::uint64) std::ceil (0.15 * device->getCurrentSampleRate() / juce::jmax (1, device->getCurrentBufferSizeSamples())) + 2;
        const auto target = feed.blocks.load() + blocksForFade;
        // Two seconds at most, so a device that stalls cannot hold the run here.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;

        while (feed.blocks.load() < target && juce::Time::getMillisecondCounterHiRes() < deadline)
            pump (10);
    }

    void Session::showProgress (bool finalLine)
    {
        // Without io.progress no progress line is ever written or cleared.
        if (! io.progress)
            return;

        // Clears the line and forgets it, so the next progress line is written afresh and a
        // message can follow on a clean line.
        if (finalLine)
        {
            if (progressShown)
                io.err << "\r\x1b[K" << std::flush;

            progressShown = false;
            shownProgress.clear();
            return;
        }

        const auto [low, high] = processor.sweptRange();
        // The clock turns the swiping state, the sweep table, the range, the current point and the
        // time now into points measured, points in range and seconds left.
        const auto progress = clock.update ((bool) processor.swipingOn.getValue(), processor.getSweepTable(), low, high,
                                            processor.currentPointIndex.load(), juce::Time::getMillisecondCounterHiRes() / 1000.0);
        juce::String line;

        if (processor.isProbingLevels())
            line = "setting the levels";
        else if (progress.pointsMeasured == 0)
            line = "starting the sweep";
        else
            line = "point " + juce::String (progress.pointsMeasured) + " of " + juce::String (progress.pointsInRange);

        // The estimate appears only once a point has been measured and the clock has one, and not
        // while levels are being set.
        if (progress.pointsMeasured > 0 && progress.secondsLeft >= 0.0 && ! processor.isProbingLevels())
            line << ", about " << juce::String (juce::roundToInt (progress.secondsLeft)) << " s left";

        line << "  (" << juce::String (juce::roundToInt ((juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0)) << " s)";

        // Written when it reads differently, not at every look.
        if (line == shownProgress)
            return;

        shownProgress = line;
        io.err << "\r\x1b[K" << utf8 (line) << std::flush;
        progressShown = true;
    }

    int Session::run (Inputs& inputs)
    {
        // The settings come first, then the command line over them; everything after depends on
        // the resulting knobs.
        settings = openStoredSettings (options.noSettings);
        applySettings (processor, settings.get(), options);
        pump (20); // the range knobs settle

        processor.disableNonMainBuses();
        player.setProcessor (&processor);
        // The callback is in place before the device opens, so the device's first blocks already
        // reach the processor.
        devices.addAudioCallback (&enforcer);

        // The kind of curve decides the file's kind, and the inputs the device opens.
        const bool impedance = processor.isImpedanceModeOn();

        // Impedance mode comes from the settings as overridden, and a sweep must match the output
        // file's kind: impedance on with a .csv output, for example, is refused. Rig calibration
        // is exempt.
        if (options.calibrateFile.empty() && impedance != (options.outKind == OutputKind::impedanceText))
            return fail ({exitUsage, impedance ? "an impedance sweep writes a .zma file (impedance mode is on in the settings: --no-impedance measures a response)"
                                               : "a .zma file holds an impedance curve: give --impedance"});

        if (impedance && (inputs.reference || inputs.limits))
            return fail ({exitUsage, "an impedance curve is not judged: --reference and --limits go with responses"});

        // The rig is measured as a response, so impedance mode is switched off for it.
        if (! options.calibrateFile.empty() && impedance)
            setSwitch (processor, ParameterIDs::impedanceMode, false);

        if (impedance)
        {
            // The standards of the command line, else the window's, unless none are wanted.
            for (const auto& [points, key, option] : {std::tuple {&inputs.open, SettingsKeys::impedanceOpen, "open"}, std::tuple {&inputs.shorted, SettingsKeys::impedanceShort, "short"}})
            {
                if (! points->empty() || options.noStandards || settings == nullptr)
                    continue;

                if (const auto text = settings->getValue (key); text.isNotEmpty())
                {
                    auto read = analysis::readImpedanceText (text.toStdString(), option);

                    if (! read.error.empty())
                        return fail ({exitUsage, std::string ("the window's ") + option + " standard cannot be read (" + read.error + "): give --" + option + " FILE or --no-standards"});

                    *points = std::move (read.curve.points);
                }
            }

            // Set even when both are empty.
            processor.setImpedanceStandards (inputs.open, inputs.shorted);
        }

        // Two inputs are opened only for an impedance sweep, never for rig calibration.
        if (auto failure = openDevice (devices, options, settings.get(), impedance && options.calibrateFile.empty()))
            return fail (*failure);

        if (auto failure = wireJack())
            return fail (*failure);

        if (auto failure = waitForDevice())
            return fail (*failure);

        if (auto failure = applyCalibration (inputs))
            return fail (*failure);

        // Started once the device is ready, so the elapsed seconds on the progress line include
        // setting the levels.
        startedAt = juce::Time::getMillisecondCounterHiRes();

        if (auto failure = setLevels())
        {
            // The tone may be sounding after a failed probe, so it fades out before the message.
            stopTone();
            return fail (*failure);
        }

        if (! options.calibrateFile.empty())
        {
            // A change in the count of completed rig passes ends the wait; the restart and the
            // tone start the rig sweep.
            const auto before = processor.getRigPassesCompleted();
            processor.measureRig (options.calibrateVia == CalibrationVia::loopback ? PluginProcessor::RigConnection::loopback
                                                                                   : PluginProcessor::RigConnection::referenceCoil);
            processor.requestRestart();
            processor.generatorOn = true;
            processor.swipingOn = true;

            const auto failure = watch ([&] { return processor.getRigPassesCompleted() != before; }, "measuring the rig");
            stopTone();

            if (failure)
            {
                // A rig measurement that failed is cancelled before the run ends.
                processor.cancelRigMeasurement();
                return fail (*failure);
            }

            showProgress (true);
            return finishCalibration();
        }

        // A fresh curve, measured pass by pass.
        processor.requestReset();
        processor.generatorOn = true;
        processor.swipingOn = true;

        std::vector<PlotData> passes;
        PluginProcessor::PassOutcome outcome;
        // Each change of the pass counter is one finished pass, which readLastPass then copies.
        auto passesSeen = processor.getPassesCompleted();

        for (int pass = 0; pass < options.passes; ++pass)
        {
            if (auto failure = watch ([&] { return processor.getPassesCompleted() != passesSeen; }, "measuring"))
            {
                stopTone();
                return fail (*failure);
            }

            passesSeen = processor.getPassesCompleted();
            passes.push_back (processor.readLastPass());
            const auto thisPass = processor.getLastPassOutcome();
            // Audio seconds add up, and the worst pass decides the unsettled and clipped counts:
            // passes with 2 and 5 unsettled points give 5. The cause comes from the last pass that
            // had unsettled points.
            outcome.seconds += thisPass.seconds;
            outcome.unsettledPoints = juce::jmax (outcome.unsettledPoints, thisPass.unsettledPoints);
            outcome.clippedPoints = juce::jmax (outcome.clippedPoints, thisPass.clippedPoints);

            if (thisPass.unsettledPoints > 0)
                outcome.unsettledCause = thisPass.unsettledCause;
        }

        // The tone fades out before anything is written.
        stopTone();
        showProgress (true);
        return finishCurve (inputs, std::move (passes), outcome);
    }

    int Session::finishCalibration()
    {
        auto* device = devices.getCurrentAudioDevice();
        const auto connection = options.calibrateVia == CalibrationVia::loopback ? PluginProcessor::RigConnection::loopback
                                                                                 : PluginProcessor::RigConnection::referenceCoil;
        // The rig pass becomes a calibration with the connection, the rate, the measured latency,
        // the device's name and the time now.
        const auto calibration = makeRigPassCalibration (processor.readRigPass(), connection, processor.getSampleRate(), processor.getRigPassLatency(),
                                                         device != nullptr ? device->getName() : juce::String(), juce::Time::getCurrentTime());
        const auto [first, last] = processor.sweptRange();

        // Checked before writing, so an unusable rig curve leaves no file behind.
        if (const auto problem = analysis::calibrationProblem (calibration, first, last); ! problem.empty())
            return fail ({exitUnsettled, "the rig was measured, but its curve cannot calibrate: " + problem + " Nothing was written."});

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.calibrateFile.c_str()));

        if (const auto written = CalibrationFile::write (file, calibration); written.failed())
            return fail ({exitOutput, utf8 (written.getErrorMessage())});

        // Only a successful write reports, on the output stream.
        io.out << "calibrated: " << options.calibrateFile << " (" << calibration.name << ", " << juce::String (juce::roundToInt (calibration.sampleRate)) << " Hz, "
               << "round trip " << juce::String (juce::roundToInt (calibration.latencySamples)) << " samples)\n";
        return exitSuccess;
    }

    int Session::finishCurve (Inputs& inputs, std::vector<PlotData> passes, const PluginProcessor::PassOutcome& outcome)
    {
        // Several passes are merged point by point; a curve with nothing measured fails before any
        // file is made.
        const auto curve = averagePasses (passes);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.outFile.c_str()));
        // --name, else the output file's name without its extension.
        const auto name = options.name ? juce::String::fromUTF8 (options.name->c_str()) : file.getFileNameWithoutExtension();

        if (! curve.hasData())
            return fail ({exitNoSignal, "the pass ended without a single point measured: nothing was written"});

        juce::Result written = juce::Result::ok();

        // The output kind chooses the writer; impedance has its own path, which writes, fits and
        // reports by itself.
        switch (options.outKind)
        {
            case OutputKind::impedanceText:
                return finishImpedance (curve, file, name, outcome);
            case OutputKind::plotFile:
                // A plot file gets a cleaned name and a fresh identifier.
                written = writePlotFile (file, cleanPlotName (name), generateUuid(), curve);
                break;
            case OutputKind::curveText:
                written = writeCurveText (file, name, curve);
                break;
            case OutputKind::csv:
                written = writeCsv (file, {CsvCurve {csvColumnTitle (name), curve}});
                break;
        }

        if (written.failed())
            return fail ({exitOutput, utf8 (written.getErrorMessage())});

        MeasuredRun run;
        run.file = options.outFile;
        run.curveName = utf8 (name);
        run.points = curvePoints (curve);
        run.audioSeconds = outcome.seconds;
        run.dropouts = (int) processor.getDropoutsSeen();
        run.pointsMeasuredAgain = (int) processor.getPointsMeasuredAgain();
        run.passes = (int) passes.size();

        // A reference takes precedence over limits; with neither, the run has no verdict.
        if (inputs.reference)
            run.verdict = judgeAgainstReference (run.points, inputs.reference->points, *options.toleranceDb, options.normaliseHz);
        else if (inputs.limits)
            run.verdict = judgeAgainstLimits (run.points, *inputs.limits, options.normaliseHz);

        // The report is printed before any status is decided, so a curve that clipped or did not
        // settle is still reported.
        io.out << (options.json ? formatRunJson (run) : formatRunText (run));

        // Clipping and unsettled points outrank a verdict that could not be made, which outranks a
        // verdict that failed.
        if (const auto status = outcomeStatus (outcome); status != exitSuccess)
            return status;

        if (run.verdict && ! run.verdict->problem.empty())
            return fail ({exitUsage, "no verdict: " + run.verdict->problem});

        return run.verdict && ! run.verdict->passed ? exitFailed : exitSuccess;
    }

    // Only one problem is reported: clipping before unsettled points.
    int Session::outcomeStatus (const PluginProcessor::PassOutcome& outcome)
    {
        // What is wrong with the curve itself comes after it was written: it may still be looked at.
        if (outcome.clippedPoints > 0)
            return fail ({exitClipping, "the input clipped at " + std::to_string (outcome.clippedPoints) + " points: lower --volume or --gain (the curve was written all the same)"});

        if (outcome.unsettledPoints > 0)
            return fail ({exitUnsettled, std::to_string (outcome.unsettledPoints) + " points ran out of time ("
                                             + (outcome.unsettledCause == PluginProcessor::UnsettledCause::dropouts ? "audio dropouts kept striking" : "the return never settled: hum or noise far above it")
                                             + "); the curve was written all the same"});

        return exitSuccess;
    }

    int Session::finishImpedance (const PlotData& curve, const juce::File& file, const juce::String& name, const PluginProcessor::PassOutcome& outcome)
    {
        // The window's own writer: the same file a slot's save gives.
        if (const auto written = ImpedanceFile::write (file, name, curve); written.failed())
            return fail ({exitOutput, utf8 (written.getErrorMessage())});

        // The points written are also fitted with the pickup's circuit for the report.
        const analysis::NamedImpedance impedance {utf8 (name), ImpedanceFile::pointsOf (curve)};
        const analyse::ImpedanceRow row {options.outFile, analysis::fitPickupImpedance (impedance.points)};

        if (options.json)
        {
            // The extra keys follow the fit's fixed keys in this order.
            io.out << analyse::formatImpedanceJsonObject (row, {{"points", std::to_string (impedance.points.size())},
                                                                {"audioSeconds", analyse::jsonNumber (outcome.seconds)},
                                                                {"dropouts", std::to_string (processor.getDropoutsSeen())},
                                                                {"pointsMeasuredAgain", std::to_string (processor.getPointsMeasuredAgain())}})
                   << "\n";
        }
        else
        {
            io.out << "wrote " << options.outFile << ": " << impedance.points.size() << " points in " << juce::String (outcome.seconds, 1) << " s of audio\n"
                   << analyse::formatImpedanceTable ({row});
        }

        return outcomeStatus (outcome);
    }
} // namespace

//==============================================================================
PlotData averagePasses (const std::vector<PlotData>& passes)
{
    // No passes gives an empty curve, and a single pass is returned as it is. Passes whose point
    // counts differ also give an empty curve.
    if (passes.empty())
        return {};

    if (passes.size() == 1)
        return passes.front();

    // The copy of the first pass keeps its frequencies and every other field; only the levels, the
    // phase and the valid range are recomputed.
    PlotData result (passes.front());

    for (const auto& pass : passes)
        if (pass.points.size() != result.points.size())
            return {};

    result.firstValid = PlotData::noFirstValid;
    result.lastValid = PlotData::noLastValid;

    // Levels are averaged as amplitudes: -6 dB and 0 dB give (0.501 + 1) / 2 = 0.751, or -2.49 dB,
    // not -3 dB. rms and phase are plain means.
    for (int i = 0; i < result.points.size(); ++i)
    {
        double rms = 0.0, amplitude = 0.0, phase = 0.0;
        int levels = 0, phases = 0;

        for (const auto& pass : passes)
        {
            const auto& p = pass.points.getReference (i);

            // A pass counts toward the level only where both rms and dB are finite; a point with
            // no such pass becomes NaN.
            if (std::isfinite (p.rms) && std::isfinite (p.db))
            {
                rms += p.rms;
                amplitude += std::pow (10.0, p.db / 20.0);
                ++levels;
            }

            if (std::isfinite (p.phase))
            {
                phase += p.phase;
                ++phases;
            }
        }

        auto& point = result.points.getReference (i);
        point.rms = levels > 0 ? (float) (rms / levels) : std::numeric_limits<float>::quiet_NaN();
        point.db = levels > 0 ? (float) (20.0 * std::log10 (amplitude / levels)) : std::numeric_limits<float>::quiet_NaN();
        point.phase = phases > 0 ? (float) (phase / phases) : std::numeric_limits<float>::quiet_NaN();

        // The valid range spans the first to the last point that has a level in any pass.
        if (levels > 0)
        {
            result.firstValid = juce::jmin (result.firstValid, i);
            result.lastValid = juce::jmax (result.lastValid, i);
        }
    }

    return result;
}

// Parse errors print the usage line and return exitUsage; help and version return before the
// framework is initialised. The files are read under the framework but before any device. inputs
// is declared before session, so it outlives the processor's pointer to its calibration.
int runMeasure (const std::vector<std::string>& arguments, MeasureIo io)
{
    const auto parsed = parseMeasureOptions (arguments);

    if (! parsed.error.empty())
    {
        io.err << programName << ": " << parsed.error << "\n"
               << measureUsageLine() << "\n";
        return exitUsage;
    }

    if (parsed.options.showHelp)
    {
        io.out << measureHelpText();
        return exitSuccess;
    }

    if (parsed.options.showVersion)
    {
        io.out << programName << " " << JUCE_APPLICATION_VERSION_STRING << "\n";
        return exitSuccess;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    Inputs inputs;

    if (auto failure = readInputs (parsed.options, inputs))
    {
        io.err << programName << ": " << failure->message << "\n";
        return failure->status;
    }

    seedUuidGenerator();
    Session session (parsed.options, io);
    return session.run (inputs);
}

} // namespace curvix::measure
