// Background preset-cache hydration of the libraries whose cache is empty.

#include "plugin/PluginProcessor.h"

// Included libraries arrive scanned by the synchronisation; libraries read from a state file
// without a cache wait for the hydration, which takes this place.
void OrvalisAudioProcessor::startBackgroundLibraryHydration() {}
