#pragma once

// Times the untrusted-XML reader: hostile shapes of several megabytes (comments and instructions
// everywhere, unterminated markup, CDATA, deep nesting, huge and many attributes, many siblings),
// each read or refused within a time bound, and the library state file of a large catalogue read
// by this reader next to JUCE's own XML reader.
// Optional argv[2]: "shapes" or "library" for one of the two.
int runXmlBench(int argc, char** argv);
