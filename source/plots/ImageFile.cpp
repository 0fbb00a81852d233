#include "plots/ImageFile.h"

#include "plots/PlotFile.h"

namespace curvix
{

juce::Result writePngFile (const juce::File& file, const juce::Image& image)
{
    // Encoded first, so that the file is written in one go like every other.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;

    if (! image.isValid() || ! format.writeImageToStream (image, png))
        return juce::Result::fail ("The image could not be made for " + file.getFullPathName() + ".");

    return replaceFileContent (file, "image file", [&png] (juce::OutputStream& out)
                               { return out.write (png.getData(), png.getDataSize()); });
}

} // namespace curvix
