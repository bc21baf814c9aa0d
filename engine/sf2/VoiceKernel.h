#pragma once

// The per-sample work of a voice, in three passes over a control block: interpolate the sample
// into a mono buffer (compiled once per sample width and loop state, so neither is decided inside
// the loop), filter it (several voices at once, see LowPassFilter::processFour), then mix it into
// the output with the block's gain ramps. Keeping the passes apart lets interpolation and mixing
// run at full throughput instead of waiting on the filter's recursion.

#include "sf2/Voice.h"

namespace corvilane::sf2
{

// Interpolates the next n (<= kControlBlock) samples into mono, advancing the position. When a
// non-looping sample runs out the rest of mono is zeroed and the result is false.
using Interpolator = bool (*)(VoiceKernelState&, float* mono, int n) noexcept;

Interpolator selectInterpolator(bool has24Bit, bool looping) noexcept;

// Adds mono into left/right along the block's gain ramps, then moves the gains to their targets.
void mixVoice(const float* mono, int n, VoiceKernelState& state, float* left, float* right) noexcept;

} // namespace corvilane::sf2
