#pragma once

// Times one keystroke of the window's instrument search over 500 libraries of 128 presets (64,000
// presets) with 1,000 favourites, in the window itself: the rebuild of the result rows and the
// list's update, next to the straightforward way that looks every preset up in the favourites list
// under a lock and builds every preset's texts, with the same kind of list. Prints the median and
// worst keystroke of typing a query letter by letter, clearing the field (every preset listed),
// and the refresh that prepares the search. Optional argv[2]: the number of runs.
int runInstrumentSearchBench(int argc, char** argv);
