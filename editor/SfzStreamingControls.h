#pragma once

// The Settings tab's SFZ streaming row: the size above which an SFZ instrument streams from disk and
// the head of each sample kept in memory. The choice is the user's, shared by every instance and
// saved in the library state file; it applies from the next load on. Message thread only.

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SfzStreamingControls : public juce::Component
{
public:
    explicit SfzStreamingControls(OrvalisAudioProcessor& processor);

    // Shows the stored choice (at construction and whenever the window refreshes).
    void showCurrentChoice();

    void resized() override;

private:
    // Stores and saves the sliders' values; while a slider is dragged only its release does.
    void commit();

    OrvalisAudioProcessor& processor;
    juce::Slider thresholdSlider, preloadSlider;
};
