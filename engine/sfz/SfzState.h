#pragma once

// A complete SFZ instrument as the engine plays it: regions, the voice pool, 16 channel states and
// the round-robin counters.
//
// Built off the audio thread by buildSfzState, then swapped into the engine under its lock. After
// that every member function runs with the engine lock held, and the ones marked noexcept run on the
// audio thread: they never allocate, lock, log or touch a file. To make that hold, everything the
// note path could grow is sized at load time (voice pool capacity, held-note lists, one round-robin
// counter per key the instrument can use).

#include "engine/SoundFontEngine.h"
#include "engine/sfz/SfzEnvelope.h"
#include "engine/sfz/SfzFilter.h"
#include "engine/sfz/SfzFlexEnvelope.h"
#include "engine/sfz/SfzLfo.h"
#include "engine/sfz/SfzSampleLoader.h"
#include "engine/sfz/SfzStepRunOn.h"
#include "engine/sfz/SfzStreamingSettings.h"
#include "engine/sfz/SfzTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The engine settings a load starts from (read once, as plain values, before decoding begins).
struct SfzLoadSettings
{
    double sampleRate = 44100.0;
    float masterGain = 0.85f;
    float transposeSemitones = 0.0f;
    float pitchBendRangeSemitones = 2.0f;
    float glissandoTimeMs = 0.0f;
    float sweepOffsetSemitones = -2.0f;
    GlideMode glideMode = GlideMode::sweep;
    // Instruments whose samples would take more memory than this read whole stream from disk, keeping
    // preloadSeconds of each sample (or up to its loop's end) in memory.
    juce::int64 streamThresholdBytes = defaultSfzStreamThresholdBytes;
    double preloadSeconds = defaultSfzPreloadSeconds;
};

class SfzStreamPool;
class SfzDiskStreamer;

struct SoundFontEngine::SfzState
{
    // One playable region. Immutable once the load has built it; shared by the state's list and by
    // every voice playing it, so its audio outlives a region list that is being replaced.
    struct Region
    {
        std::shared_ptr<const SfzSampleData> sampleData;
        double sourceSampleRate = 44100.0;
        int loKey = 0, hiKey = 127, loVel = 1, hiVel = 127, pitchKeycenter = 60;
        int offset = 0;                   // first frame played, inside the sample
        int end = -1;                     // exclusive (last frame played: end - 1); 0 or less: the sample end
        int loopStart = -1, loopEnd = -1; // as written; bounded only when played
        float gain = 1.0f, pan = 0.0f;
        float ampegAttack = 0.005f, ampegDecay = 0.0f, ampegSustain = 1.0f, ampegRelease = 0.05f;
        float ampegDelay = 0.0f, ampegStart = 0.0f, ampegHold = 0.0f;
        // Added at velocity 127, in proportion below: seconds, and 0..1 for the sustain.
        float ampegVel2Delay = 0.0f, ampegVel2Attack = 0.0f, ampegVel2Hold = 0.0f, ampegVel2Decay = 0.0f,
              ampegVel2Sustain = 0.0f, ampegVel2Release = 0.0f;
        SfzFilterSettings filter, filter2;                  // filter2 follows filter where cutoff2 is given
        float cutoffChanaft = 0.0f, cutoffPolyaft = 0.0f;   // cents at full aftertouch
        SfzModEnvelopeFields filterEnvelope, pitchEnvelope; // fileg_*, pitcheg_*
        SfzLfoFields ampLfo, filterLfo, pitchLfo;           // amplfo_*, fillfo_*, pitchlfo_*
        std::array<SfzFlexEnvelopeFields, sfzFlexEnvelopeCount> flexEnvelopes{}; // egN_*
        std::array<SfzFlexLfoFields, sfzFlexLfoCount> flexLfos{};                // lfoN_*
        float tune = 0.0f, pitchKeytrack = 100.0f, ampVeltrack = 100.0f;
        float loRand = 0.0f, hiRand = 1.0f;
        int transpose = 0, group = 0, offBy = 0, seqLength = 0, seqPosition = 0;
        SfzLoopMode loopMode = SfzLoopMode::noLoop;
        SfzTriggerMode trigger = SfzTriggerMode::attack;
        SfzRegionControls controls;
        bool limitsNotes = false; // controls.limitsNotes(), worked out once at load

        // Drawn or worked out once per note when the voice starts; nothing here is read per sample
        // except width.
        int offsetRandom = 0;                       // frames
        float delay = 0.0f, delayRandom = 0.0f;     // seconds
        float ampKeytrack = 0.0f, ampRandom = 0.0f; // dB per key, dB
        int ampKeycenter = 60;
        std::vector<float> velocityCurve;               // 128 gains by velocity; empty: the default square
        float pitchVeltrack = 0.0f, pitchRandom = 0.0f; // cents
        bool ownBendRange = false;                 // bend_up/bend_down given: they replace the player's range
        float bendUp = 200.0f, bendDown = -200.0f; // cents
        float width = 100.0f, position = 0.0f;     // percent
        float panKeytrack = 0.0f, panVeltrack = 0.0f; // percent per key, percent at velocity 127
        int panKeycenter = 60;

        // True when a stereo sample's sides must be mixed (width other than 100%); the renderer keeps
        // its plain loop for every other region.
        bool mixesWidth() const noexcept { return width != 100.0f; }
    };

    struct Voice
    {
        std::shared_ptr<const Region> region;
        int channel = -1;
        int note = -1;
        int velocity = 0; // of the note-on, for note_selfmask
        bool active = false;
        bool held = false;          // the key is still down
        bool sustained = false;     // released while a pedal was down; the release waits for the pedal
        bool sostenutoHeld = false; // sounding when the sostenuto pedal went down: that pedal holds it
        bool looping = false;
        double position = 0.0;  // read position in frames
        double increment = 1.0; // frames per output sample
        float gainLeft = 1.0f, gainRight = 1.0f;
        std::uint64_t startOrder = 0; // smaller started earlier
        SfzAmpEnvelope envelope;
        int offBy = 0;
        int delaySamples = 0;              // output samples left before the voice sounds
        float pitchOffsetSemitones = 0.0f; // this note's velocity tracking and random detune
        bool filtered = false;             // the region has a filter: the voice renders through it
        SfzVoiceFilter filter;
        double noteCutoff = 0.0; // Hz, before the filter envelope
        // The second filter in series, only where the region gives cutoff2.
        bool filtered2 = false;
        SfzVoiceFilter filter2;
        double noteCutoff2 = 0.0; // Hz, before modulation
        // Envelopes that move the cutoff or the pitch, by their depth in cents at this velocity; only
        // voices whose region gives a depth run them, a control step at a time.
        bool hasFilterEnvelope = false, hasPitchEnvelope = false;
        SfzAmpEnvelope filterEnvelope, pitchEnvelope;
        float filterEnvelopeCents = 0.0f, pitchEnvelopeCents = 0.0f;
        // Where the pitch envelope and LFOs stand now, as a factor on the increment the note, the
        // bend and the glide give (kept apart so that a control step redoes only one power of two).
        float pitchModulationRatio = 1.0f;
        double unmodulatedIncrement = 1.0;
        // LFOs, likewise only where their depth and frequency move something.
        bool hasAmpLfo = false, hasFilterLfo = false, hasPitchLfo = false;
        SfzLfo ampLfo, filterLfo, pitchLfo;
        // The SFZ 2 envelopes and LFOs that are routed somewhere, each with its index in the region's.
        std::array<SfzFlexEnvelope, sfzFlexEnvelopeCount> flexEnvelopes;
        std::array<SfzLfo, sfzFlexLfoCount> flexLfos;
        std::array<std::uint8_t, sfzFlexEnvelopeCount> flexEnvelopeSources{};
        std::array<std::uint8_t, sfzFlexLfoCount> flexLfoSources{};
        int flexEnvelopeCount = 0, flexLfoCount = 0;
        // What the voice's envelopes and LFOs move, worked out at note-on: only those are recomputed
        // at each control step.
        bool modulatesPitch = false, modulatesCutoff = false, modulatesCutoff2 = false,
             modulatesLevel = false;
        // Level and balance from amplitude, volume and pan modulation, per side: where the last step
        // ended and where the current one is heading (ramped per sample between them).
        float levelLeft = 1.0f, levelRight = 1.0f, levelTargetLeft = 1.0f, levelTargetRight = 1.0f;
        // The pitch (cents) and the sides' levels run on at their sources' rate, and the last control
        // step's length (modulationStarted false: no step yet).
        bool modulationStarted = false;
        int stepSamplesBefore = 1;
        SfzStepRunOn pitchRunOn, levelRunOnLeft, levelRunOnRight;
        float notePan = 0.0f; // -1..1, where key, velocity and the region put the note
        // Controllers that move the note (only for regions that give any): their smoothed values, the
        // side gains they reached at the end of the last control step (the next step ramps from them
        // per sample) and the pitch they add.
        bool controllerModulated = false;
        SfzVoiceModulation controllerModulation;
        SfzModulationSums controllerSums; // what the controllers add up to at the latest step
        float controllerGainLeft = 1.0f, controllerGainRight = 1.0f;
        float controllerPitchSemitones = 0.0f;
        // The voice plays a streamed sample and its slot of the stream pool (the voice's own index)
        // has been asked for the frames beyond the head.
        bool streaming = false;
    };

    struct ChannelState
    {
        int pitchWheel = 8192;
        float volume = 1.0f;
        bool sustainPedal = false;
        bool sostenutoPedal = false;
        // A channel reset starts the sampler's channel afresh: the next Always note sweeps in.
        ChannelGlide glide{ChannelGlide::LastNoteOnReset::forgotten};
        // The velocity of each key's most recent note-on: a release sample sounds at it when the
        // note-off carries no velocity of its own. 64 (a medium touch) before the key is first played.
        std::array<std::uint8_t, 128> noteOnVelocities = makeUnknownVelocities();
        // What locc/hicc, lochanaft/hichanaft and the keyswitches look at when a note starts.
        std::array<std::uint8_t, 128> controllers{};
        int channelAftertouch = 0;
        std::array<std::uint8_t, 128> polyAftertouch{}; // the latest key pressure of each key
        std::bitset<128> heldKeys;
        int lastKeyswitch = SfzRegionControls::noKey;
        int previousNote = SfzRegionControls::noKey;
        // When each key's most recent note-on came, in samples rendered: rt_decay's clock.
        std::array<std::uint64_t, 128> noteOnSamples{};

        static std::array<std::uint8_t, 128> makeUnknownVelocities() noexcept
        {
            std::array<std::uint8_t, 128> velocities{};
            velocities.fill(64);
            return velocities;
        }
    };

    SfzState();
    // Stops the disk thread before anything it reads is freed.
    ~SfzState();

    juce::AudioFormatManager formatManager;
    std::vector<std::shared_ptr<const Region>> regions;
    std::vector<Voice> voices;
    std::array<ChannelState, numChannels> channels;
    std::unordered_map<int, int> roundRobinCounters;
    juce::Random random;
    juce::String sourcePath;
    // Opcodes of the instrument the sampler ignores, from its parse (each once, in file order).
    juce::StringArray unsupportedOpcodes;
    double sampleRate = 44100.0;
    int maxVoices = 64;
    float masterGain = 0.85f;
    float transposeSemitones = 0.0f;
    float pitchBendRangeSemitones = 2.0f;
    float glissandoTimeMs = 0.0f;
    float sweepOffsetSemitones = -2.0f;
    GlideMode glideMode = GlideMode::sweep;
    std::uint64_t voiceCounter = 0;

    // A filtered voice renders into these first, a chunk at a time, then through its filter into the
    // mix; members, so that no block size makes the audio thread allocate.
    static constexpr int filterChunkSamples = 256;
    // How often envelopes, LFOs and controllers move a voice's cutoff, pitch and level: fast enough
    // that their steps are not heard (1.3 ms at 48 kHz; a larger cutoff move is made in two halves of
    // a step, and the level is ramped per sample), and seldom enough that the work of a step stays
    // small beside the voice's own.
    static constexpr int modulationStepSamples = 64;
    std::array<float, filterChunkSamples> filterScratchLeft{}, filterScratchRight{};
    // One control step's targets: cutoffs (Hz) and resonances (dB), the pitch ratio, the sides' levels.
    struct ModulationStep
    {
        int samples = 0;
        double cutoff = 0.0, cutoff2 = 0.0;
        float resonance = 0.0f, resonance2 = 0.0f, pitchRatio = 1.0f, levelLeft = 1.0f, levelRight = 1.0f;
    };
    std::array<ModulationStep, filterChunkSamples / modulationStepSamples> modulationSteps{};

    // Round-robin keys advanced by every attack call, worked out once at load: the groups of all
    // grouped sequence regions, plus whether ungrouped sequence regions exist (their key is the
    // channel's).
    std::vector<int> roundRobinGroupKeys;
    bool hasChannelRoundRobin = false;

    // Keyswitches and controller triggers of the whole instrument, worked out once at load: keys in a
    // keyswitch range sound nothing; a key some region names in sw_last is remembered as the channel's
    // last keyswitch wherever it lies.
    std::bitset<128> silentKeyswitches, latchedKeyswitches;
    int defaultKeyswitch = SfzRegionControls::noKey;
    bool hasControllerTriggers = false;
    // The controllers some region listens to as its sustain pedal (sustain_cc; 64 always).
    std::bitset<128> sustainControllers;
    // The curves controllers are read through, by curve_index: the built-in ones and the <curve>s.
    SfzModulationCurves modulationCurves;
    // Samples rendered since the load: the clock that rt_decay measures a held note by.
    std::uint64_t renderedSamples = 0;
    // Set only while a controller crossing starts its region: that region alone answers.
    const Region* controllerTriggeredRegion = nullptr;
    // Set by each note-off before its release samples start: whether the key still had a voice of its
    // own sounding, which rt_dead=off regions ask for.
    bool releasedKeyWasSounding = false;

    // Streaming (only when the instrument's samples were larger than the threshold): the samples that
    // keep only their head, the voices' buffers and the thread that fills them. Declared last among the
    // members that matter, so the disk thread is stopped first.
    std::vector<std::shared_ptr<const SfzSampleData>> streamedSamples;
    std::unique_ptr<SfzStreamPool> streamPool;
    // Offline rendering: a streamed voice waits for its frames instead of playing silence.
    bool waitsForDisk = false;

    // ---- Load time (no lock needed: nobody else sees the state yet) ----
    // Starts the disk thread for the samples that keep only their head.
    void enableStreaming(std::vector<std::shared_ptr<const SfzSampleData>> samples);
    // Takes the regions, resets channels and voices and creates every round-robin counter.
    void installRegions(std::vector<std::shared_ptr<const Region>> newRegions);
    // The keyswitch keys, the default keyswitch and whether any region waits for a controller.
    void findKeyswitchesAndControllerTriggers();

    // ---- Engine lock held; prepare may allocate when the pool grows beyond its reserve ----
    bool hasRegions() const noexcept { return !regions.empty(); }
    void prepare(double newSampleRate, int voiceCount);
    void setMaxVoices(int voiceCount);

    // ---- Engine lock held; audio thread; allocation-free ----
    void setMasterGain(float gain) noexcept;
    void setTranspose(float semitones) noexcept;
    void setPitchBendRange(float semitones) noexcept;
    void setGlide(float newGlissandoTimeMs, float newSweepOffsetSemitones, GlideMode newGlideMode) noexcept;
    GlideSettings glideSettings() const noexcept;
    // Every channel back to its defaults and every voice silenced at once.
    void stopEverything() noexcept;

    void startVoicesForNote(int channel, int note, int velocity, SfzTriggerMode mode) noexcept;
    void releaseVoicesOfKey(int channel, int note) noexcept;
    void releaseVoice(Voice& voice) noexcept;
    // Starts a voice's release: the envelope fades, and a sustain loop lets go.
    void beginRelease(Voice& voice) noexcept;
    // Releases the channel's voices waiting for a pedal that no longer holds them.
    void releaseDeferredVoices(int channel) noexcept;
    // Whether a pedal of the voice's channel keeps it sounding after its key was released.
    bool pedalHoldsVoice(const Voice& voice) const noexcept;
    void resetChannelState(int channel) noexcept;
    void stopVoice(Voice& voice) noexcept;
    void killChannelVoices(int channel) noexcept;

    void updateVoicePitch(Voice& voice) noexcept;
    // The increment from the unmodulated one and the pitch modulation's ratio, bounded.
    static void applyPitchModulation(Voice& voice) noexcept;
    // The filter of a voice that starts on the region, at this note's key, velocity and random draw.
    void startVoiceFilter(Voice& voice, const Region& region, int note, float velocity01) noexcept;
    void startVoiceEnvelope(Voice& voice, const Region& region, float velocity01) noexcept;
    // The region's SFZ 2 envelopes and LFOs that are routed somewhere, and what the voice's modulation
    // moves; after the SFZ 1 envelopes and LFOs have started.
    void startFlexModulation(Voice& voice, const Region& region) noexcept;
    void updateChannelPitch(int channel) noexcept;
    void updateAllVoicePitches() noexcept;
    bool channelHasActiveVoice(int channel) const noexcept;

    void handleMidiBytes(const juce::uint8* data, int size) noexcept;
    void render(juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    // Asks the disk thread for the frames of the voice's streamed sample beyond its head, from where
    // the voice stands to streamEnd (exclusive).
    void startVoiceStream(Voice& voice, int streamEnd) noexcept;
    int voiceIndex(const Voice& voice) const noexcept { return static_cast<int>(&voice - voices.data()); }
    // Frames streamed voices found missing since the load (each stretch counted once).
    int streamUnderruns() const noexcept;
    SfzDiskStreamer* getDiskStreamer() const noexcept { return diskStreamer.get(); }

private:
    Voice& chooseVoice() noexcept;
    // Offset and delay draws, pitch offset, level and balance of a voice that starts on the region:
    // leaves the per-side gains without the region's gain and the velocity curve.
    void startRegionExtras(Voice& voice, const Region& region, int note, float velocity01) noexcept;
    int readRoundRobinCounter(int key) const noexcept;
    void advanceRoundRobinCounters(int channel) noexcept;
    void handleNoteOn(int channel, int key, int velocity) noexcept;
    void handleNoteOff(int channel, int key, int velocity) noexcept;
    void handleController(int channel, int controller, int value) noexcept;
    // Keyswitches, controller and bend ranges, trigger=first/legato: whether the region may answer
    // this call for a note on this channel.
    bool regionAnswers(const Region& region, int channel, int note, SfzTriggerMode mode) const noexcept;
    // Remembers the key as keyswitch and as held; true when it is a keyswitch that sounds nothing.
    bool noteKeyswitchPressed(int channel, int key) noexcept;
    // Makes room under the region's polyphony, its group's and note_polyphony before it starts a voice
    // for the note.
    void limitRegionPolyphony(const Region& region, int channel, int note, int velocity) noexcept;
    void startControllerTriggeredVoices(int channel, int controller, int previousValue, int value) noexcept;
    // The sustain pedals (every sustain_cc) and the sostenuto pedal (controller 66).
    void handlePedals(int channel, int controller, int previousValue, int value) noexcept;
    // rt_decay: the gain of a release sample for a key held since its note-on.
    float releaseDecayGain(const Region& region, int channel, int note) const noexcept;
    // The key and velocity crossfades' gain for a note on the region (1 for a region without them).
    static float keyVelocityCrossfadeGain(const Region& region, int note, int velocity) noexcept;
    // A voice of a region with controller modulation: its values at the controllers' current values.
    void startControllerModulation(Voice& voice, const Region& region) noexcept;
    // One control step of numSamples: returns the side gains to ramp to by its end, moves the pitch and
    // leaves the sums in the voice for whatever else the controllers move.
    void stepControllerModulation(Voice& voice, int numSamples, float& gainLeftOut,
                                  float& gainRightOut) noexcept;
    void renderSubBlock(float* left, float* right, int numSamples) noexcept;
    void renderModulatedVoice(Voice& voice, float* left, float* right, int numSamples) noexcept;
    // A modulated voice without controllers: a chunk's control steps worked out first, the sample read
    // in as few calls as its pitch allows, then the filters and the level step by step.
    void renderStagedVoice(Voice& voice, float* left, float* right, int numSamples) noexcept;
    // Adds a rendered stretch of the scratch sides into the mix, with the voice's modulated level
    // ramped across it where rampLevel is set (right sides may be nullptr).
    static void mixScratch(Voice& voice, bool rampLevel, const float* scratchLeft, const float* scratchRight,
                           float* left, float* right, int numSamples) noexcept;
    // What one control step of a voice's envelopes and LFOs asks for; sources move on as it is made.
    // Written into the caller's step rather than returned: a returned step is copied once more, and
    // that copy reads back fields the moment they were written, which stalls the processor.
    void computeModulationStep(Voice& voice, int numSamples, ModulationStep& step) noexcept;
    void applyFilterModulation(Voice& voice, const ModulationStep& step) noexcept;
    void applyPitchModulation(Voice& voice, const ModulationStep& step) noexcept;
    static void applyLevelModulation(Voice& voice, const ModulationStep& step) noexcept;
    // Passes a voice's scratch sides through its one filter into the mix, at its level (ramped from
    // where it stands to the targets when rampLevel).
    static void filterIntoMix(Voice& voice, bool rampLevel, float targetLeft, float targetRight,
                              float* scratchLeft, float* scratchRight, float* left, float* right,
                              int numSamples) noexcept;
    // All of one step at once, for voices whose controllers are stepped alongside.
    void stepVoiceModulation(Voice& voice, int numSamples) noexcept;
    void advanceGlides(int numSamples) noexcept;

    std::unique_ptr<SfzDiskStreamer> diskStreamer; // last: destroyed (and joined) first
};

// The round-robin key of a region on a channel: its group when it has one, otherwise the one's
// complement of the channel, so ungrouped sequences count per channel and grouped ones across all.
inline int sfzRoundRobinKey(int group, int channel) noexcept
{
    return group > 0 ? group : ~channel;
}

// Parses the SFZ file, decodes every sample once and builds a playable state, sized for maxVoices
// voices. Any thread but the audio thread; takes no engine lock. On failure stateOut is left empty
// and errorOut holds the message of the first problem.
bool buildSfzState(const juce::File& file, int maxVoices, const SfzLoadSettings& settings,
                   std::unique_ptr<SoundFontEngine::SfzState>& stateOut, juce::String& errorOut);

// "3 opcodes not supported: a, b, c": the count and the first few names, for the status after a load;
// empty when the list is.
juce::String describeUnsupportedSfzOpcodes(const juce::StringArray& opcodes);

// The same from an already parsed document (the tests and the bench build instruments this way too).
bool buildSfzStateFromDocument(const juce::File& file, const ParsedSfzDocument& document, int maxVoices,
                               const SfzLoadSettings& settings,
                               std::unique_ptr<SoundFontEngine::SfzState>& stateOut, juce::String& errorOut);
