#include "plugin/ParameterLayout.h"

#include "engine/SoundFontEngine.h"

namespace
{
std::unique_ptr<juce::AudioParameterFloat> makeFloat(const char* id, const char* name, float minimum,
                                                     float maximum, float step, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 0}, name, juce::NormalisableRange<float>(minimum, maximum, step), defaultValue);
}
} // namespace

const juce::StringArray& getGlideModeNames()
{
    static const juce::StringArray names{"Sweep", "Slide", "Legato", "Always", "Stepped"};
    return names;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(makeFloat(ParameterIds::masterVolume, "Master Volume", 0.0f, 1.5f, 0.01f, 0.85f));
    layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID{ParameterIds::polyphony, 0},
                                                         "Polyphony", 8, SoundFontEngine::polyphonyCeiling,
                                                         64));
    layout.add(makeFloat(ParameterIds::transpose, "Transpose", -24.0f, 24.0f, 1.0f, 0.0f));
    layout.add(makeFloat(ParameterIds::pitchBendRange, "Pitch Bend Range", 0.0f, 24.0f, 1.0f, 2.0f));
    layout.add(makeFloat(ParameterIds::glissandoTimeMs, "Glissando", 0.0f, 2000.0f, 10.0f, 0.0f));
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{ParameterIds::glideMode, 0},
                                                            "Glide Mode", getGlideModeNames(), 0));
    layout.add(makeFloat(ParameterIds::sweepOffsetSemitones, "Sweep Offset", -24.0f, 24.0f, 1.0f, -2.0f));
    return layout;
}
