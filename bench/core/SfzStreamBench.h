#pragma once

// Memory and disk figures of large SFZ instruments, each load measured in a process of its own so
// that one case's peak memory cannot hide another's:
//   sfz-memory [MB=200]   a generated instrument of 16-bit stereo WAVs, loaded whole: load time, peak
//                         resident memory while and after loading, against the size of its samples.
//   sfz-stream [MB=1024] [SECONDS=8]
//                         a generated instrument of 16-bit stereo WAVs, streamed and in memory: load
//                         time and peak resident memory; a dense part paced in real time with 256
//                         voices at blocks of 64 and 512: render time and underruns.
// The instrument is written into a temporary folder and deleted afterwards.
int runSfzMemoryBench(int argc, char** argv);
int runSfzStreamBench(int argc, char** argv);

// The child the benchmarks above start: loads SFZ_FILE and prints its figures on one line.
// Usage: corvilane_bench sfz-load-child SFZ_FILE [THRESHOLD_MB PRELOAD_MS [SECONDS BLOCK]]
// prints: load_ms baseline_mb peak_above_mb after_above_mb [render_ms underruns peak_mb most_voices]
int runSfzLoadChild(int argc, char** argv);
