#include "support/GoldenImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
juce::File goldenFile (const juce::String& name)
{
#ifdef CURVIX_GOLDEN_DIR
    return juce::File (CURVIX_GOLDEN_DIR).getChildFile (name + ".png");
#else
    return juce::File::getCurrentWorkingDirectory().getChildFile (name + ".png");
#endif
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                      std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha())});
}
} // namespace

::testing::AssertionResult matchesGolden (const juce::Image& painted, const juce::String& name, const GoldenTolerance& tolerance)
{
    const auto file = goldenFile (name);
    const auto* update = std::getenv ("CURVIX_UPDATE_GOLDEN");

    if (update != nullptr && juce::String (update) == "1")
    {
        if (! writePng (painted, file))
            return ::testing::AssertionFailure() << "could not write " << file.getFullPathName();

        return ::testing::AssertionSuccess() << "wrote " << file.getFullPathName();
    }

    const auto golden = juce::ImageFileFormat::loadFrom (file);

    if (! golden.isValid())
        return ::testing::AssertionFailure() << "no picture " << file.getFullPathName()
                                             << " (make it with CURVIX_UPDATE_GOLDEN=1, then look at it)";

    if (golden.getBounds() != painted.getBounds())
        return ::testing::AssertionFailure() << name << ": painted " << painted.getWidth() << "x" << painted.getHeight()
                                             << ", the picture is " << golden.getWidth() << "x" << golden.getHeight();

    juce::Image difference (juce::Image::RGB, painted.getWidth(), painted.getHeight(), true);
    int differing = 0, worst = 0;

    for (int y = 0; y < painted.getHeight(); ++y)
    {
        for (int x = 0; x < painted.getWidth(); ++x)
        {
            const auto d = channelDifference (painted.getPixelAt (x, y), golden.getPixelAt (x, y));
            worst = std::max (worst, d);

            if (d > tolerance.channelDifference)
            {
                ++differing;
                difference.setPixelAt (x, y, juce::Colours::red);
            }
        }
    }

    const auto allowed = (int) (tolerance.differingFraction * painted.getWidth() * painted.getHeight());

    if (differing <= allowed)
        return ::testing::AssertionSuccess();

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("curvix-golden");
    writePng (painted, folder.getChildFile (name + "-painted.png"));
    writePng (difference, folder.getChildFile (name + "-difference.png"));
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ (at most " << allowed
                                         << " may), by up to " << worst << "; see " << folder.getFullPathName();
}

juce::Image paintComponent (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}
