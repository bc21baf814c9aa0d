#pragma once

// Times parseSfzFile on a generated instrument of 20,000 regions over 2,000 samples (one #include,
// <control> and <group> headers) and on the same instrument written with #defines and <master> levels,
// and prints both medians side by side. Optional argv[2]: the number of runs.
int runSfzParserBench(int argc, char** argv);
