#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

/**
    Logarithmic mapping between a parameter's own units and the normalised 0..1 range.

    Frequencies, resistances and inductances span several decades; a knob that moves the same
    distance for every doubling is what a user of a measurement tool expects. The logarithms are
    taken in double precision so that the ends of the range map back exactly.
*/
template <typename ValueType>
struct LogarithmicRange
{
    using ConversionFunction = std::function<ValueType (ValueType start, ValueType end, ValueType value)>;

    /** Maps a proportion 0..1 to a value: exp(ln start + proportion * (ln end - ln start)), clamped. */
    static ValueType convertFrom0To1 (ValueType start, ValueType end, ValueType proportion)
    {
        const auto logStart = std::log ((double) start);
        const auto logEnd = std::log ((double) end);
        const auto value = (ValueType) std::exp (logStart + (double) proportion * (logEnd - logStart));
        return juce::jlimit (start, end, value);
    }

    /** Maps a value to a proportion 0..1; values at or beyond the ends give exactly 0 or 1. */
    static ValueType convertTo0To1 (ValueType start, ValueType end, ValueType value)
    {
        if (value <= start)
            return (ValueType) 0;

        if (value >= end)
            return (ValueType) 1;

        const auto logStart = std::log ((double) start);
        const auto logEnd = std::log ((double) end);
        return (ValueType) ((std::log ((double) value) - logStart) / (logEnd - logStart));
    }

    static ConversionFunction createConvertFrom0To1Func() { return convertFrom0To1; }
    static ConversionFunction createConvertTo0To1Func() { return convertTo0To1; }

    /** A range from start to end with this mapping, without interval, snapping or skew. */
    static juce::NormalisableRange<ValueType> makeRange (ValueType start, ValueType end)
    {
        return {start, end, createConvertFrom0To1Func(), createConvertTo0To1Func()};
    }
};
