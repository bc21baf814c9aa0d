#pragma once

// Memory and disk figures of large SFZ instruments, each load measured in a process of its own so
// that one case's peak memory cannot hide another's:
//   sfz-memory [MB=200]   a generated instrument of 16-bit stereo WAVs, loaded whole: load time, peak
//                         resident memory while and after loading, against the size of its samples.
// The instrument is written into a temporary folder and deleted afterwards.
int runSfzMemoryBench(int argc, char** argv);

// The child the benchmarks above start: loads SFZ_FILE and prints its figures on one line.
// Usage: corvilane_bench sfz-load-child SFZ_FILE
int runSfzLoadChild(int argc, char** argv);
