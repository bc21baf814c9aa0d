#pragma once

// Times the session machinery: restore latency (from setStateInformation to the first block that
// sounds) next to the plain engine load of the same file, for FluidR3_GM and a generated 200 MB
// SFZ; the background hydration of 200 libraries with empty preset caches; and getUiSnapshot on a
// catalogue of 1,000 libraries of 128 presets. Files it generates live in a temporary folder.
int runSessionBench(int argc, char** argv);
