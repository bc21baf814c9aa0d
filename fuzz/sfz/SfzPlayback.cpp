#include "fuzz/sfz/SfzPlayback.h"

#include "engine/sfz/SfzState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Enough to reach stealing, polyphony limits and crossfades, few enough to keep each run quick.
constexpr std::size_t maxRegions = 32;
constexpr int voices = 16;
constexpr std::size_t maxEvents = 128;
constexpr int blockSize = 64;
constexpr float maxOutput = 1.0e7f;

// Controllers that mean something to the sampler, so that random bytes reach them often: volume, the
// pedals, the resets and the ones instruments put modulation on.
constexpr std::uint8_t interestingControllers[] = {1, 7, 10, 11, 64, 66, 67, 120, 123};

void sendController(SoundFontEngine::SfzState& state, int channel, std::uint8_t which, std::uint8_t value)
{
    const std::uint8_t controller = which < 0x80
                                        ? static_cast<std::uint8_t>(which & 0x7F)
                                        : interestingControllers[which % std::size(interestingControllers)];
    const juce::uint8 message[] = {static_cast<juce::uint8>(0xB0 | channel), controller,
                                   static_cast<juce::uint8>(value & 0x7F)};
    state.handleMidiBytes(message, 3);
}

void sendPitchBend(SoundFontEngine::SfzState& state, int channel, std::uint8_t low, std::uint8_t high)
{
    const juce::uint8 message[] = {static_cast<juce::uint8>(0xE0 | channel),
                                   static_cast<juce::uint8>(low & 0x7F),
                                   static_cast<juce::uint8>(high & 0x7F)};
    state.handleMidiBytes(message, 3);
}
} // namespace

void playSfzDocument(const ParsedSfzDocument& document, const std::uint8_t* data, std::size_t size)
{
    ParsedSfzDocument playable;
    for (const auto& region : document.regions)
        if (region.generator != SfzGenerator::none && playable.regions.size() < maxRegions)
            playable.regions.push_back(region);
    if (playable.regions.empty())
        return;
    playable.curves = document.curves;

    std::unique_ptr<SoundFontEngine::SfzState> state;
    juce::String error;
    if (!buildSfzStateFromDocument(juce::File("/fuzz/instrument.sfz"), playable, voices, {}, state, error))
        return;

    juce::AudioBuffer<float> buffer(2, blockSize);
    // Four bytes an event: what, then three values; the channel is one of two so notes meet.
    for (std::size_t event = 0; event < maxEvents && (event + 1) * 4 <= size; ++event)
    {
        const std::uint8_t* bytes = data + event * 4;
        const int channel = bytes[0] & 1;
        switch ((bytes[0] >> 1) % 6)
        {
        case 0:
        {
            const juce::uint8 noteOn[] = {static_cast<juce::uint8>(0x90 | channel),
                                          static_cast<juce::uint8>(bytes[1] & 0x7F),
                                          static_cast<juce::uint8>(bytes[2] & 0x7F)};
            state->handleMidiBytes(noteOn, 3);
            break;
        }
        case 1:
        {
            const juce::uint8 noteOff[] = {static_cast<juce::uint8>(0x80 | channel),
                                           static_cast<juce::uint8>(bytes[1] & 0x7F),
                                           static_cast<juce::uint8>(bytes[2] & 0x7F)};
            state->handleMidiBytes(noteOff, 3);
            break;
        }
        case 2:
            sendController(*state, channel, bytes[1], bytes[2]);
            break;
        case 3:
            sendPitchBend(*state, channel, bytes[1], bytes[2]);
            break;
        case 4:
        {
            // Key or channel pressure, which filters may follow.
            const bool perKey = (bytes[3] & 1) != 0;
            const juce::uint8 pressure[] = {static_cast<juce::uint8>((perKey ? 0xA0 : 0xD0) | channel),
                                            static_cast<juce::uint8>(bytes[1] & 0x7F),
                                            static_cast<juce::uint8>(bytes[2] & 0x7F)};
            state->handleMidiBytes(pressure, perKey ? 3 : 2);
            break;
        }
        default:
        {
            buffer.clear();
            const int samples = 1 + bytes[3] % blockSize;
            state->render(buffer, 0, samples);
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < samples; ++i)
                {
                    // Hostile opcodes may make a voice loud, never unbounded: far beyond anything
                    // sixteen loud, resonant voices reach, a value means a filter or a level ran away.
                    const float value = buffer.getSample(side, i);
                    if (!std::isfinite(value) || std::abs(value) > maxOutput)
                    {
                        std::fprintf(stderr, "playback: output not finite or beyond any bound: %g\n",
                                     static_cast<double>(value));
                        std::abort();
                    }
                }
            break;
        }
        }
    }
}
