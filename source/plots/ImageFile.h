#pragma once

#include <juce_graphics/juce_graphics.h>

namespace curvix
{

/** Writes an image as a PNG file, replacing whatever the file held, as the plot file is written:
    a failed write leaves the old file as it was and says why. */
juce::Result writePngFile (const juce::File& file, const juce::Image& image);

} // namespace curvix
