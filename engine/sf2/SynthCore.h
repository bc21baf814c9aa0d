#pragma once

// The 16 channels and the fixed voice pool: note-on finds the zones a key and velocity select and
// starts one voice per sample, note-off and controllers act on the voices they concern, render
// mixes every active voice. Nothing here allocates except setMaxVoices beyond the reserved capacity and
// reserveVoices.
//
// The pool only grows; the voice limit (how many voices may sound at once) moves both ways within
// it. Voices fading out after being stolen or cut by a lowered limit no longer count against the
// limit, so slots beyond the limit give their short fades room.

#include "sf2/Channel.h"
#include "sf2/SoundFontData.h"
#include "sf2/Voice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace corvilane::sf2
{

class SynthCore
{
public:
    static constexpr int kChannelCount = 16;
    static constexpr int kInitialVoices = 64;

    explicit SynthCore(std::shared_ptr<const SoundFontData> soundFont);

    void setOutput(int sampleRate, float globalGainDb) noexcept;
    void setVolume(float linearGain) noexcept;
    bool setMaxVoices(int maxVoices);
    bool reserveVoices(int capacity);
    int voicePoolSize() const noexcept { return static_cast<int>(voices.size()); }
    int voiceLimit() const noexcept { return limit; }
    int activeVoiceCount() const noexcept;

    int findPreset(int bank, int program) const noexcept;
    bool setBankPreset(int channel, int bank, int program) noexcept;
    bool setPresetNumber(int channel, int program, bool drums) noexcept;
    // Null for a channel outside 0..15.
    Channel* channel(int index) noexcept;
    const Channel* channel(int index) const noexcept;

    void noteOn(int channel, int key, float velocity) noexcept;
    void noteOff(int channel, int key) noexcept;
    void controller(int channel, int number, int value) noexcept;
    void reset() noexcept;
    void render(float* output, int frameCount) noexcept;

private:
    Voice* allocateVoice(std::uint32_t noteSerial) noexcept;
    // The voice whose loss will be heard least, never one of the note being started (noteSerial).
    // With includeFading false, voices already fading out are not candidates.
    Voice* leastAudibleVoice(std::uint32_t noteSerial, bool includeFading) noexcept;
    int soundingVoiceCount() const noexcept; // active and not fading out
    void endSurplusVoices() noexcept;
    void endExclusiveClass(int channel, int exclusiveClass, std::uint32_t noteSerial) noexcept;
    void linkStereoPairs(const int* started, int count) noexcept;
    void filterQueued(int queued, int n) noexcept;

    std::shared_ptr<const SoundFontData> font;
    std::vector<Voice> voices;
    std::vector<int> filterQueue; // voices whose block needs the filter, sized with the pool
    LowPassFilter spareFilter;
    LowPassCoefficients spareCoefficients;
    float spareBlock[kControlBlock] = {};
    Channel channels[kChannelCount];
    VoiceRecipe scratchRecipe; // note-on works here rather than on the audio thread's stack
    std::uint32_t nextSerial = 0;
    int limit = kInitialVoices;
    float sampleRate = 44100.0f;
    float outputGain = 1.0f;
    float volume = 1.0f;
};

} // namespace corvilane::sf2
