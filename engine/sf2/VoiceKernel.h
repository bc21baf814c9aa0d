#pragma once

// The per-sample loop of a voice, compiled once per combination of sample width, filter and
// loop state so that none of those decisions is taken inside the loop.

#include "sf2/Voice.h"

namespace corvilane::sf2
{

// Adds n samples of the voice into left/right, advancing its position and gains. False when a
// non-looping sample ran out (the rest of the block is left untouched).
using VoiceKernel = bool (*)(VoiceKernelState&, float* left, float* right, int n) noexcept;

VoiceKernel selectVoiceKernel(bool has24Bit, bool filtered, bool looping) noexcept;

} // namespace corvilane::sf2
