#pragma once

// The SFZ voice filter: every fil_type shape from one trapezoidal state-variable section (the
// two-pole shapes mix its three outputs, the four- and six-pole ones cascade two or three sections)
// or one trapezoidal one-pole. That form stays stable and accurate in float at any cutoff, down to a
// few hertz and up to just below Nyquist, and at any resonance the opcodes allow, so that a hostile
// value can only give a loud sound, never an unbounded one. Audio thread, allocation-free.

#include "engine/sfz/SfzTypes.h"

#include <array>

// What a region asks of its filter, fixed at load.
struct SfzFilterSettings
{
    SfzFilterType type = SfzFilterType::lpf2p;
    float cutoff = -1.0f;   // Hz; below 0 the region has no filter
    float resonance = 0.0f; // dB
    float gain = 0.0f;      // dB (peak and shelves)
    float keytrack = 0.0f;  // cents per key away from keycenter
    int keycenter = 60;
    float veltrack = 0.0f; // cents at velocity 127
    float random = 0.0f;   // cents, drawn within +-this at each note

    bool enabled() const noexcept { return cutoff >= 0.0f; }
};

// The cutoff one note plays at: the region's cutoff moved by key, velocity and the note's random draw
// (randomBipolar in -1..1), in hertz. Not yet bounded to the output rate.
double sfzNoteCutoff(const SfzFilterSettings& settings, int note, float velocity01,
                     float randomBipolar) noexcept;

// One voice's filter: coefficients and the state of up to three sections per side.
class SfzVoiceFilter
{
public:
    static constexpr int maxSections = 3;
    // Samples a section moves on per step of its state chain.
    static constexpr int blockSamples = 4;

    // Sets the shape and clears the state. The cutoff is kept inside 1 Hz .. 0.49 of the rate, the
    // resonance inside 0..40 dB and the gain inside -96..24 dB, whatever is asked.
    void start(SfzFilterType type, double cutoffHz, float resonanceDb, float gainDb,
               double sampleRate) noexcept;

    // A new cutoff for the running filter (an envelope moving it, once per control step): the shape
    // and the state stay. While a sweep goes on the same way, the next call's second half runs on
    // towards where the sweep will be by then, so that the sweep is heard in steps half as large.
    void moveCutoff(double cutoffHz) noexcept;
    // A new resonance for the running filter (a controller moving it); takes effect with the next
    // cutoff move, and costs nothing while it stands still.
    void moveResonance(float resonanceDb) noexcept;

    // Filters one or two sides in place (right may be nullptr).
    void process(float* left, float* right, int numSamples) noexcept;

    // Where filtered sides go and at what level: sample i of a call (from 0) joins the mix scaled by
    // from + slope (i + 1), a straight line across the call.
    struct MixRamp
    {
        float* left = nullptr;
        float* right = nullptr; // used when the filtered sides are two
        float fromLeft = 1.0f, slopeLeft = 0.0f, fromRight = 1.0f, slopeRight = 0.0f;
    };
    // Filters as process does, then adds the result into the mix at the ramp's level; a stereo
    // two-pole filter mixes each block as it comes out of the last section, saving a pass.
    void processIntoMix(float* left, float* right, int numSamples, const MixRamp& mix) noexcept;

    // A two-pole section written as a state update s' = s + E s + B x and an output y = C s + D x
    // (the state-variable section's own recursion, rearranged), and the same for four samples at once:
    // the four outputs then come from the state at the block's start and the block's inputs, out of the
    // chain of samples, and the state moves four samples per step of that chain. E is kept apart from
    // the identity so that the small moves of a low cutoff survive in float.
    // Four floats the compiler keeps in one vector register (GCC and Clang).
    using Float4 = float __attribute__((vector_size(16)));

    struct SectionCoefficients
    {
        // A block's outputs, one lane per sample: what each state and each input sample j adds.
        Float4 outputFromState1{}, outputFromState2{}, outputFromInput[blockSamples]{};
        // Lanes 0 and 1 of the state a block on: s + these terms (E4 through the states, then inputs).
        Float4 moveFromState1{}, moveFromState2{}, moveFromInput[blockSamples]{};
        // One sample, for the remainder of a chunk.
        float step11 = 0.0f, step12 = 0.0f, step21 = 0.0f, step22 = 0.0f, input1 = 0.0f, input2 = 0.0f;
        float output1 = 0.0f, output2 = 0.0f, direct = 0.0f;
    };

private:
    void processOnePole(float* samples, int side, int numSamples) noexcept;
    void processAtCurrentCutoff(float* left, float* right, int numSamples) noexcept;
    void processIntoMixAtCurrentCutoff(float* left, float* right, int numSamples,
                                       const MixRamp& mix) noexcept;
    // Where a call splits to run on with a sweep (0: it does not).
    int halfOfCutoffMove(int numSamples) noexcept;
    void finishCutoffMove() noexcept;
    double boundedCutoff(double cutoffHz) const noexcept;
    // Returns how many samples it added into the mix (none without one).
    int processSections(float* left, float* right, int numSamples, const MixRamp* mix) noexcept;
    void shape() noexcept;
    void design(double cutoffHz) noexcept;

    SfzFilterType type = SfzFilterType::lpf2p;
    double rate = 44100.0, piOverRate = 3.14159265358979323846 / 44100.0;
    double lastCutoff = -1.0;            // Hz, as last asked for
    double designedCutoff = -1.0;        // Hz, as the coefficients stand (inside the bounds)
    double pendingCutoff = -1.0;         // Hz, for the second half of the next call; below 0: none
    double lastMove = 1.0;               // the ratio of the last cutoff move (1: it stood still)
    float resonance = 0.0f, gain = 0.0f; // dB, as asked for
    // The section's damping (1/Q), how its input, band and low outputs mix into the result, and how
    // a shelf moves its corner; fixed for the note.
    double damping = 1.0, inputMix = 0.0, bandMix = 0.0, lowMix = 1.0, shelfWarp = 1.0;

    bool onePole = false;
    bool onePoleHighPass = false;
    int sections = 1;
    float onePoleGain = 0.0f; // g / (1 + g)
    SectionCoefficients coefficients;
    // Two states per section and side.
    std::array<float, 2 * maxSections * 2> state{};
};

// The quality factor of a two-pole section for a resonance in dB: the level at the cutoff is the
// resonance (0 dB: the cutoff passes at full level, with a bump of under 1.3 dB just below it).
double sfzResonanceToQ(float resonanceDb) noexcept;
