#pragma once

// Importing a large SFZ into the local library: 2,000 WAV samples of about 100 KB each (about
// 200 MB) in a Samples folder beside the SFZ. Prints, side by side in one run:
//   - cp -r of the same folder (the reference for a plain copy on this machine),
//   - the staging copy alone and the whole import through the processor, in MB/s,
//   - how long a reader of the catalogue waited while the import ran (the catalogue lock must be
//     held only for the catalogue change, never for the file work).
// Usage: corvilane_bench import [runs]. The files live in a temporary folder deleted afterwards.
int runImportBench(int argc, char** argv);
