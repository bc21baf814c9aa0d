#include "bench/core/BenchWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

bool readWav(const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples > (1 << 26))
        return false;
    buffer.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

std::vector<float> mixToMonoFloat(const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> mono(static_cast<std::size_t>(buffer.getNumSamples()), 0.0f);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int sample = 0; sample < buffer.getNumSamples(); ++sample)
            mono[static_cast<std::size_t>(sample)] +=
                buffer.getSample(channel, sample) / buffer.getNumChannels();
    return mono;
}
