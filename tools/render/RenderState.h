#pragma once

#include "plugin/PluginProcessor.h"

// Restores a saved session into the processor exactly as a host does (setStateInformation), then
// waits for the background restore to finish. The file holds the state as hosts store it, or just
// its XML text. On failure returns false with one sentence in errorOut; statusOut receives the
// processor's status after the restore.
bool restoreSavedState(OrvalisAudioProcessor& processor, const juce::File& stateFile, juce::String& statusOut,
                       juce::String& errorOut);
