#pragma once

// The per-sample work of a voice, in three passes over a control block: interpolate the sample
// into a mono buffer (compiled once per sample width and loop state, so neither is decided inside
// the loop), filter it, then mix it into the output with the block's gain ramps. Keeping the
// passes apart lets the interpolation and the mix run at full throughput instead of waiting on
// the filter's recursion.

#include "sf2/Voice.h"

namespace corvilane::sf2
{

// Adds n samples of the voice into left/right, advancing its position and gains. False when a
// non-looping sample ran out (the rest of the block is left untouched).
using VoiceKernel = bool (*)(VoiceKernelState&, float* left, float* right, int n) noexcept;

VoiceKernel selectVoiceKernel(bool has24Bit, bool filtered, bool looping) noexcept;

} // namespace corvilane::sf2
