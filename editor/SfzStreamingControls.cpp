#include "editor/SfzStreamingControls.h"

namespace
{
// The threshold slider reaches 8 GB (an orchestral library); its middle sits at the default 256 MB,
// where most choices fall. Above the top, the render tool and the state file still take larger values.
constexpr double maxThresholdMegabytes = 8192.0;
constexpr double maxPreloadMilliseconds = 2000.0;
constexpr int gapBetweenSliders = 16;
constexpr int textBoxWidth = 176, textBoxHeight = 34;

double leadingNumber(const juce::String& text)
{
    return text.retainCharacters("0123456789").getDoubleValue();
}
} // namespace

SfzStreamingControls::SfzStreamingControls(OrvalisAudioProcessor& owner) : processor(owner)
{
    thresholdSlider.setComponentID("sfzStreamThresholdSlider");
    preloadSlider.setComponentID("sfzPreloadSlider");
    thresholdSlider.setRange(0.0, maxThresholdMegabytes, 1.0);
    thresholdSlider.setSkewFactorFromMidPoint(
        static_cast<double>(SfzStreamingPreference{}.thresholdMegabytes));
    preloadSlider.setRange(0.0, maxPreloadMilliseconds, 10.0);
    thresholdSlider.textFromValueFunction = [](double megabytes)
    {
        return "Stream above " + juce::String(juce::roundToInt(megabytes)) + " MB";
    };
    preloadSlider.textFromValueFunction = [](double milliseconds)
    {
        return "Preload " + juce::String(juce::roundToInt(milliseconds)) + " ms";
    };

    for (auto* slider : {&thresholdSlider, &preloadSlider})
    {
        slider->valueFromTextFunction = leadingNumber;
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
        slider->onValueChange = [this, slider]
        {
            if (!slider->isMouseButtonDown())
                commit();
        };
        slider->onDragEnd = [this]
        {
            commit();
        };
        addAndMakeVisible(*slider);
    }
    showCurrentChoice();
}

void SfzStreamingControls::showCurrentChoice()
{
    const auto choice = OrvalisAudioProcessor::getSfzStreaming();
    thresholdSlider.setValue(choice.thresholdMegabytes, juce::dontSendNotification);
    preloadSlider.setValue(choice.preloadMilliseconds, juce::dontSendNotification);
}

void SfzStreamingControls::commit()
{
    const SfzStreamingPreference choice{juce::roundToInt(thresholdSlider.getValue()),
                                        juce::roundToInt(preloadSlider.getValue())};
    if (choice == OrvalisAudioProcessor::getSfzStreaming())
        return;
    OrvalisAudioProcessor::setSfzStreaming(choice);
    processor.saveGlobalLibraryState();
}

void SfzStreamingControls::resized()
{
    auto area = getLocalBounds();
    const int thresholdWidth = (area.getWidth() - gapBetweenSliders) / 2;
    thresholdSlider.setBounds(area.removeFromLeft(thresholdWidth));
    area.removeFromLeft(gapBetweenSliders);
    preloadSlider.setBounds(area);
}
