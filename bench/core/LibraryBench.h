#pragma once

// Times the library back end on a large catalogue (1,000 libraries of 128 presets, 500 favourites):
// reading the state file as a new processor does, saving it, synchronising 20 included files, and
// favourite pruning and lookup at two sizes to show they grow linearly. Runs in a temporary home of
// its own, so the user's library is never touched. Optional argv[2]: a SoundFont for the included
// files (TimGM6mb by default).
int runLibraryBench(int argc, char** argv);
