/*
 * Checks a painted image against a stored PNG, or stores it when CURVIX_UPDATE_GOLDEN is "1". A
 * check loads the picture, requires equal bounds, and looks up the picture's line in
 * tolerances.txt. It then counts the pixels whose largest channel difference exceeds the
 * threshold, marking each one red in a difference image. The figures are always printed, and on
 * failure both images are written to a temporary folder.
 */
#include "support/GoldenImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
// Without the compile definition, pictures are looked up relative to wherever the test was
// launched.
juce::File goldenFolder()
{
#ifdef CURVIX_GOLDEN_DIR
    return juce::File (CURVIX_GOLDEN_DIR);
#else
    return juce::File::getCurrentWorkingDirectory();
#endif
}

/** How far one picture's rendering may stray: see tolerances.txt beside the pictures. */
struct GoldenTolerance
{
    int channelDifference = 0;
    int differingPixels = 0;
};

// Text after "#" is dropped, and a line counts only with exactly three fields whose last two are
// all digits; the first matching line wins. For example "plot 8 40" allows 40 pixels to differ by
// more than 8.
std::optional<GoldenTolerance> toleranceFor (const juce::String& name)
{
    juce::StringArray lines;
    goldenFolder().getChildFile ("tolerances.txt").readLines (lines);

    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("#", false, false), true);
        fields.removeEmptyStrings();

        if (fields.size() == 3 && fields[0] == name && fields[1].containsOnly ("0123456789") && fields[2].containsOnly ("0123456789"))
            return GoldenTolerance { fields[1].getIntValue(), fields[2].getIntValue() };
    }

    return std::nullopt;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream appends to an existing file, so the old picture is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.failedToOpen())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

// Alpha counts too: (10,20,30,255) against (12,25,30,255) gives 5.
int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                      std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha())});
}
} // namespace

::testing::AssertionResult matchesGolden (const juce::Image& painted, const juce::String& name)
{
    const auto file = goldenFolder().getChildFile (name + ".png");
    const auto* update = std::getenv ("CURVIX_UPDATE_GOLDEN");

    // Only the exact value "1" writes; any other value compares as usual.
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

    // The pixel loop reads both images at the same coordinates, so their sizes must match first.
    if (golden.getBounds() != painted.getBounds())
        return ::testing::AssertionFailure() << name << ": painted " << painted.getWidth() << "x" << painted.getHeight()
                                             << ", the picture is " << golden.getWidth() << "x" << golden.getHeight();

    const auto tolerance = toleranceFor (name);

    if (! tolerance.has_value())
        return ::testing::AssertionFailure() << "no tolerance for " << name << " in "
                                             << goldenFolder().getChildFile ("tolerances.txt").getFullPathName()
                                             << " (render it a few times and across a rebuild, and allow what changes)";

    // Cleared to black, so only the pixels that count as differing show, in red.
    juce::Image difference (juce::Image::RGB, painted.getWidth(), painted.getHeight(), true);
    int differing = 0, worst = 0;

    for (int y = 0; y < painted.getHeight(); ++y)
    {
        for (int x = 0; x < painted.getWidth(); ++x)
        {
            const auto d = channelDifference (painted.getPixelAt (x, y), golden.getPixelAt (x, y));
            worst = std::max (worst, d);

            // Strictly greater: a threshold of 0 counts every changed pixel.
            if (d > tolerance->channelDifference)
            {
                ++differing;
                difference.setPixelAt (x, y, juce::Colours::red);
            }
        }
    }

    std::cout << "golden " << name << ": " << differing << " pixels differ by more than " << tolerance->channelDifference
              << " (at most " << tolerance->differingPixels << " may), by up to " << worst << std::endl;

    if (differing <= tolerance->differingPixels)
        return ::testing::AssertionSuccess();

    // The folder is fixed, so a later failure of the same name overwrites these files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("curvix-golden");
    writePng (painted, folder.getChildFile (name + "-painted.png"));
    writePng (difference, folder.getChildFile (name + "-difference.png"));
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than " << tolerance->channelDifference
                                         << " (at most " << tolerance->differingPixels << " may), by up to " << worst
                                         << "; see " << folder.getFullPathName();
}

juce::Image paintComponent (juce::Component& component, juce::Colour background)
{
    // The background fill makes transparent areas opaque, and passing true paints the component
    // regardless of its alpha.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}
