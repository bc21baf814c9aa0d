#pragma once

// The built-in sounds a region can name instead of a file: "*sine", "*silence" and "*noise". Each is
// made once per load as an ordinary looping sample, so the voices play it through the same path as
// any file and nothing about them costs anything on the audio thread.

#include "engine/sfz/SfzSampleLoader.h"
#include "engine/sfz/SfzTypes.h"

// Frames in one cycle of the sine table. At the key centre (middle C by default) the table's rate makes
// one cycle last one period of that key's pitch, so the region plays in tune like a recorded sample.
constexpr int sfzSineTableFrames = 2048;

// The sample for a generator, looping over its whole length. Loading thread.
LoadedSample makeSfzGeneratorSample(SfzGenerator generator);
