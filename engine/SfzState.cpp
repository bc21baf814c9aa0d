#include "engine/SfzState.h"

// The sampler arrives in its own change; until then an SFZ file is recognised and scanned, but
// loading it for playback reports that it cannot be played yet.

bool SoundFontEngine::SfzState::hasRegions() const noexcept { return false; }
void SoundFontEngine::SfzState::prepare(double, int) {}
void SoundFontEngine::SfzState::setMaxVoices(int) {}
void SoundFontEngine::SfzState::setMasterGain(float) noexcept {}
void SoundFontEngine::SfzState::setTranspose(float) noexcept {}
void SoundFontEngine::SfzState::setPitchBendRange(float) noexcept {}
void SoundFontEngine::SfzState::setGlide(float, float, int) noexcept {}
void SoundFontEngine::SfzState::stopEverything() noexcept {}
void SoundFontEngine::SfzState::handleMidiBytes(const juce::uint8*, int) noexcept {}
void SoundFontEngine::SfzState::render(juce::AudioBuffer<float>&, int, int) noexcept {}

bool buildSfzState(const juce::File&, std::unique_ptr<SoundFontEngine::SfzState>& stateOut, juce::String& errorOut)
{
    stateOut.reset();
    errorOut = "SFZ instruments cannot be played by this build yet.";
    return false;
}
