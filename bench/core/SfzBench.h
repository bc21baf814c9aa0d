#pragma once

// The SFZ sampler's two costs:
//   mix:  256 voices sustaining looped stereo samples at 48 kHz; prints nanoseconds per voice and
//         output sample (the median of several runs), then the same voices each through a resonant
//         two-pole low-pass, then with a filter and a pitch envelope too, each cost next to the plain.
//         The plain mix runs on 16-bit samples; then the same voices on 16-bit, float and 32-bit
//         integer samples in turn, short batches each, with the 16-bit and 32-bit costs as ratios to
//         the float one (the float mix is how every sample played before samples kept their stored
//         width; target for 16-bit: at most 1.10x).
//   load: decodes a generated instrument of about 200 MB of 16-bit WAV and FLAC samples; prints the
//         megabytes of files decoded per second.
// Usage: corvilane_bench sfz [mix|load|all] [runs]. Generated files live in a temporary folder that is
// deleted afterwards.
int runSfzBench(int argc, char** argv);
