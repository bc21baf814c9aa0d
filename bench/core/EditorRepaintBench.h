#pragma once

// Times a full software repaint of the plug-in window at its designed size (940 x 686), for each
// tab in each theme, and prints the median and worst frame in milliseconds.
// Optional argv[2]: the number of frames per tab (default 60).
int runEditorRepaintBench(int argc, char** argv);
