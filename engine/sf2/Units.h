#pragma once

// The logarithmic units the format speaks: timecents, absolute cents, centibels.

#include <cmath>

namespace corvilane::sf2
{

// Timecents to seconds: 1200 timecents double a time; 0 is one second.
inline float timecentsToSeconds(float timecents) noexcept
{
    return std::exp2(timecents * (1.0f / 1200.0f));
}

// Absolute cents to hertz: 0 cents is MIDI key 0 (8.176 Hz), 6900 cents is 440 Hz.
inline float absoluteCentsToHz(float cents) noexcept
{
    return 8.1757989156f * std::exp2(cents * (1.0f / 1200.0f));
}

// Centibels of attenuation to a linear amplitude factor.
inline float centibelsToGain(float centibels) noexcept
{
    return std::pow(10.0f, centibels * (-1.0f / 200.0f));
}

inline float decibelsToGain(float decibels) noexcept
{
    return std::pow(10.0f, decibels * (1.0f / 20.0f));
}

} // namespace corvilane::sf2
