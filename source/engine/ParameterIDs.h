#pragma once

namespace curvix
{

/** The IDs of the processor's twelve parameters, as the stored state and the knobs know them. */
namespace ParameterIDs
{
    inline constexpr auto sixDbOctave = "6dbOctave";
    inline constexpr auto induxorLoad = "induxorLoad";
    inline constexpr auto induxorR = "induxorR";
    inline constexpr auto induxorL = "induxorL";
    inline constexpr auto swipeLowFrequency = "swipeLowFrequency";
    inline constexpr auto swipeHighFrequency = "swipeHighFrequency";
    inline constexpr auto inputGain = "inputGain";
    inline constexpr auto outputLevel = "outputLevel";
    inline constexpr auto syncDetection = "syncDetection";
    inline constexpr auto fastSweep = "fastSweep";
    inline constexpr auto impedanceMode = "impedanceMode";
    inline constexpr auto impedanceReference = "impedanceReference";
} // namespace ParameterIDs

} // namespace curvix
