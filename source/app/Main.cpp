/*
 * Runs the Curvix program: the constructor sets where and how the settings file is stored,
 * initialise builds the main window on the user settings and may open one file named on the
 * command line, and shutdown destroys the window before saving. The window needs the settings
 * object while it exists, so the settings must outlive it.
 */
#include "app/MainWindow.h"

/**
    The Curvix application: opens the settings, the main window with its audio device, and
    saves everything when it quits.
*/
class blankApplication : public juce::JUCEApplication
{
public:
    blankApplication()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        // Changes are written three seconds after the last one rather than on each change;
        // shutdown saves whatever is still pending.
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        settings.setStorageParameters (options);
    }

    ~blankApplication() override = default;

    const juce::String getApplicationName() override { return "Curvix"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    // Each launch runs as its own process, so anotherInstanceStarted has nothing to pass on and
    // ignores the call.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        auto* userSettings = settings.getUserSettings();
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

        mainWindow = std::make_unique<curvix::MainWindow> (getApplicationName(), background, userSettings);
        mainWindow->setUsingNativeTitleBar (true);
        mainWindow->setVisible (true);

        // A curve file given on the command line (a file manager opening a plot file) goes into
        // the first slot.
        const auto arguments = getCommandLineParameterArray();

        // Only a lone argument is taken as a file; one starting with a dash is an option.
        if (arguments.size() == 1 && ! arguments[0].startsWith ("-"))
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);

            if (file.existsAsFile())
                mainWindow->openFile (file);
        }
    }

    void shutdown() override
    {
        // The window goes first, so whatever it stores into the settings as it closes is in the
        // save.
        mainWindow = nullptr;
        settings.saveIfNeeded();
    }

    void anotherInstanceStarted (const juce::String&) override {}

    void systemRequestedQuit() override
    {
        quit();
    }

private:
    juce::ApplicationProperties settings;
    std::unique_ptr<curvix::MainWindow> mainWindow;
};

START_JUCE_APPLICATION (blankApplication)
