#include "editor/ImportProgressDisplay.h"

#include "editor/PluginEditorShared.h"

const char* const ImportProgressDisplay::importText = "Import SF2/SFZ";
const char* const ImportProgressDisplay::cancelText = "Cancel Import";

ImportProgressDisplay::ImportProgressDisplay(OrvalisAudioProcessor& processorToWatch,
                                             juce::Label& statusLineToWrite,
                                             juce::Button& importButtonToRelabel,
                                             std::function<void()> onFinished)
    : processor(processorToWatch), statusLine(statusLineToWrite), importButton(importButtonToRelabel),
      finished(std::move(onFinished))
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

void ImportProgressDisplay::watchIfImporting()
{
    if (!processor.isImportInProgress())
        return;
    if (!isTimerRunning())
        startTimer(refreshIntervalMs);
    update();
}

bool ImportProgressDisplay::update()
{
    if (!processor.isImportInProgress())
    {
        setVisible(false);
        importButton.setButtonText(importText);
        return false;
    }

    const auto progress = processor.getImportProgress();
    importButton.setButtonText(cancelText);
    setVisible(true);
    if (progress.active)
        statusLine.setText(formatImportProgress(progress), juce::dontSendNotification);
    fraction = getImportFraction(progress);
    repaint();
    return true;
}

void ImportProgressDisplay::timerCallback()
{
    if (update())
        return;
    stopTimer();
    if (finished)
        finished();
}

void ImportProgressDisplay::paint(juce::Graphics& g)
{
    const auto& palette = PluginEditorShared::palette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(palette.neutralOutline.withAlpha(0.5f));
    g.fillRoundedRectangle(bounds, bounds.getHeight() * 0.5f);
    g.setColour(palette.accent);
    g.fillRoundedRectangle(bounds.withWidth(bounds.getWidth() * static_cast<float>(fraction)),
                           bounds.getHeight() * 0.5f);
}
