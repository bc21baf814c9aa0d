#pragma once

// The window's view of a running import: while the library's import worker has work, it writes
// the progress into the status line a few times a second, draws a thin bar at the status line's
// right end, and turns the Import button into "Cancel Import". It only reads the worker's
// published progress, so the message thread never waits for a copy.
//
// Message thread only.

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ImportProgressDisplay : public juce::Component, private juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 100;
    static constexpr int barWidth = 220;
    static constexpr int barHeight = 4;

    // onFinished runs once the worker has no more work, so the window can show the outcome.
    ImportProgressDisplay(OrvalisAudioProcessor& processorToWatch, juce::Label& statusLineToWrite,
                          juce::Button& importButtonToRelabel, std::function<void()> onFinished);

    // Starts watching when an import runs or waits (after a drop, or when a window opens while
    // one runs); does nothing otherwise.
    void watchIfImporting();
    bool isWatching() const { return isTimerRunning(); }
    // Shows the worker's state now: the progress while it has work, the plain Import button once
    // it has none. Returns whether it still has work.
    bool update();

    void paint(juce::Graphics& g) override;

    static const char* const importText;
    static const char* const cancelText;

private:
    void timerCallback() override;

    OrvalisAudioProcessor& processor;
    juce::Label& statusLine;
    juce::Button& importButton;
    std::function<void()> finished;
    double fraction = 0.0;
};
