#include "engine/sfz/SfzFilter.h"
#include "engine/sfz/SfzProcessorClones.h"

#include "engine/sfz/SfzFastMath.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr double minimumCutoffHz = 1.0;
// Just below Nyquist: the prewarped frequency stays finite and the section well conditioned.
constexpr double maximumCutoffFraction = 0.49;

int sectionsOf(SfzFilterType type) noexcept
{
    switch (type)
    {
    case SfzFilterType::lpf4p:
    case SfzFilterType::hpf4p:
        return 2;
    case SfzFilterType::lpf6p:
    case SfzFilterType::hpf6p:
        return 3;
    default:
        return 1;
    }
}

// The section's matrices, in float: every power of the per-sample move A = I + E is built as the
// identity plus a small part (products with E added on), never as a product with A itself, so that
// the small moves of a low cutoff are not rounded away against 1. A 2x2 matrix rides in one vector
// as {m11, m12, m21, m22}, so that a redesign at every control step of a swept voice stays cheap.
using Float4 = SfzVoiceFilter::Float4;

Float4 times(Float4 x, Float4 y) noexcept
{
    const Float4 xLeft = __builtin_shufflevector(x, x, 0, 0, 2, 2);   // x11 x11 x21 x21
    const Float4 xRight = __builtin_shufflevector(x, x, 1, 1, 3, 3);  // x12 x12 x22 x22
    const Float4 yTop = __builtin_shufflevector(y, y, 0, 1, 0, 1);    // y11 y12 y11 y12
    const Float4 yBottom = __builtin_shufflevector(y, y, 2, 3, 2, 3); // y21 y22 y21 y22
    return xLeft * yTop + xRight * yBottom;
}

// Four matrices' entries regrouped: lane k of result[0] holds matrix k's m11, of result[1] its m12,
// of result[2] its m21, of result[3] its m22.
void transpose(const Float4 (&matrices)[4], Float4 (&entries)[4]) noexcept
{
    const Float4 low01 = __builtin_shufflevector(matrices[0], matrices[1], 0, 4, 1, 5);
    const Float4 low23 = __builtin_shufflevector(matrices[2], matrices[3], 0, 4, 1, 5);
    const Float4 high01 = __builtin_shufflevector(matrices[0], matrices[1], 2, 6, 3, 7);
    const Float4 high23 = __builtin_shufflevector(matrices[2], matrices[3], 2, 6, 3, 7);
    entries[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    entries[1] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    entries[2] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
    entries[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}
} // namespace

// Built for AVX2 with fused multiply-add as well, as the block step is: a swept cutoff redesigns at
// every control step of every voice. Defined before its callers, as a multiversioned function must be.
SFZ_AVX2_CLONE
void SfzVoiceFilter::design(double cutoffHz) noexcept
{
    const double cutoff = boundedCutoff(cutoffHz);
    designedCutoff = cutoff;
    // The prewarped g = tan(pi cutoff / rate), scaled for a shelf, kept as the sine and cosine it is
    // the ratio of: every coefficient below then needs one division in all.
    double sine = 0.0, cosine = 1.0;
    sfzSinCos(piOverRate * cutoff, sine, cosine);
    sine *= shelfWarp;
    if (onePole)
    {
        onePoleGain = static_cast<float>(sine / (cosine + sine)); // g / (1 + g)
        return;
    }
    const double k = damping, m0 = inputMix, m1 = bandMix, m2 = lowMix;

    // The state-variable section: with d = 1 / (1 + g (g + k)), its two integrator states move by
    // E s + B x per sample and its output mixes input, band and low outputs into C s + D x. Written
    // in d, g d and g^2 d, from the sine and cosine.
    const double scale = 1.0 / (cosine * cosine + sine * (sine + k * cosine));
    const double d = cosine * cosine * scale, gd = sine * cosine * scale, ggd = sine * sine * scale;
    const Float4 e{static_cast<float>(-2.0 * (ggd + k * gd)), static_cast<float>(-2.0 * gd),
                   static_cast<float>(2.0 * gd), static_cast<float>(-2.0 * ggd)};
    const auto b1 = static_cast<float>(2.0 * gd), b2 = static_cast<float>(2.0 * ggd);
    const auto c1 = static_cast<float>(m1 * d + m2 * gd),
               c2 = static_cast<float>(-m1 * gd + m2 * (1.0 - ggd));
    const auto direct = static_cast<float>(m0 + m1 * gd + m2 * ggd);

    auto& out = coefficients;
    out.step11 = e[0], out.step12 = e[1], out.step21 = e[2], out.step22 = e[3];
    out.input1 = b1, out.input2 = b2;
    out.output1 = c1, out.output2 = c2;
    out.direct = direct;

    // The powers of the per-sample move, each as the identity plus its small part: A^2 = I + E2 with
    // E2 = 2E + E E, then A^3 and A^4 both from A^2, so that neither waits on the other.
    const Float4 e2 = (e + e) + times(e, e);
    const Float4 e3 = (e2 + e) + times(e2, e);
    const Float4 e4 = (e2 + e2) + times(e2, e2);
    // Lane k: the entries of E^k's small part (0 for A^0 = I).
    Float4 powers[blockSamples];
    transpose({Float4{}, e, e2, e3}, powers);
    const Float4 &p11 = powers[0], &p12 = powers[1], &p21 = powers[2], &p22 = powers[3];

    // Output k of a block reads the block's starting state through C A^k, and input j through D when
    // j = k, C A^(k-j-1) B when j < k: the impulse response, shifted down by j.
    out.outputFromState1 = c1 + (c1 * p11 + c2 * p21);
    out.outputFromState2 = c2 + (c1 * p12 + c2 * p22);
    const Float4 throughState = out.outputFromState1 * b1 + out.outputFromState2 * b2; // lane k: C A^k B
    const Float4 impulse = __builtin_shufflevector(Float4{} + direct, throughState, 0, 4, 5, 6);
    const Float4 zero{};
    out.outputFromInput[0] = impulse;
    out.outputFromInput[1] = __builtin_shufflevector(impulse, zero, 4, 0, 1, 2);
    out.outputFromInput[2] = __builtin_shufflevector(impulse, zero, 4, 4, 0, 1);
    out.outputFromInput[3] = __builtin_shufflevector(impulse, zero, 4, 4, 4, 0);

    // The state a block on: A^4 = I + E4; input j reaches it through A^(3-j) B (lane k of these: A^k B).
    out.moveFromState1 = __builtin_shufflevector(e4, zero, 0, 2, 4, 4);
    out.moveFromState2 = __builtin_shufflevector(e4, zero, 1, 3, 4, 4);
    const Float4 toState1 = b1 + (p11 * b1 + p12 * b2);
    const Float4 toState2 = b2 + (p21 * b1 + p22 * b2);
    const Float4 low = __builtin_shufflevector(toState1, toState2, 0, 4, 1, 5);  // A^0 B, A^1 B
    const Float4 high = __builtin_shufflevector(toState1, toState2, 2, 6, 3, 7); // A^2 B, A^3 B
    out.moveFromInput[0] = __builtin_shufflevector(high, zero, 2, 3, 4, 4);
    out.moveFromInput[1] = __builtin_shufflevector(high, zero, 0, 1, 4, 4);
    out.moveFromInput[2] = __builtin_shufflevector(low, zero, 2, 3, 4, 4);
    out.moveFromInput[3] = __builtin_shufflevector(low, zero, 0, 1, 4, 4);
}

double sfzResonanceToQ(float resonanceDb) noexcept
{
    const double decibels = juce::jlimit(0.0, 40.0, static_cast<double>(resonanceDb));
    return std::pow(10.0, decibels / 20.0);
}

double sfzNoteCutoff(const SfzFilterSettings& settings, int note, float velocity01,
                     float randomBipolar) noexcept
{
    const double cents = static_cast<double>(settings.keytrack) * (note - settings.keycenter) +
                         static_cast<double>(settings.veltrack) * velocity01 +
                         static_cast<double>(settings.random) * randomBipolar;
    return static_cast<double>(settings.cutoff) * std::exp2(cents / 1200.0);
}

void SfzVoiceFilter::start(SfzFilterType newType, double cutoffHz, float resonanceDb, float gainDb,
                           double sampleRate) noexcept
{
    state.fill(0.0f);
    type = newType;
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    piOverRate = juce::MathConstants<double>::pi / rate;
    lastCutoff = -1.0;
    designedCutoff = -1.0;
    pendingCutoff = -1.0;
    lastMove = 1.0;
    onePole = type == SfzFilterType::lpf1p || type == SfzFilterType::hpf1p;
    onePoleHighPass = type == SfzFilterType::hpf1p;
    sections = onePole ? 1 : sectionsOf(type);
    resonance = resonanceDb;
    gain = gainDb;
    shape();
    lastCutoff = cutoffHz;
    design(cutoffHz);
}

void SfzVoiceFilter::moveResonance(float resonanceDb) noexcept
{
    if (resonanceDb == resonance)
        return;
    resonance = resonanceDb;
    shape();
    lastCutoff = -1.0; // the next cutoff move redesigns, even to the same cutoff
}

void SfzVoiceFilter::shape() noexcept
{
    // The shape is fixed while the resonance stands, so it is worked out apart from the cutoff: a
    // cutoff move redoes only the part that follows the cutoff.
    const double q = sfzResonanceToQ(resonance);
    // A = sqrt of the linear gain, as the peak and shelf shapes are written in it.
    const double a = std::pow(10.0, juce::jlimit(-96.0, 24.0, static_cast<double>(gain)) / 40.0);
    double k = 1.0 / q, m0 = 0.0, m1 = 0.0, m2 = 1.0, warp = 1.0;
    switch (type)
    {
    case SfzFilterType::hpf2p:
    case SfzFilterType::hpf4p:
    case SfzFilterType::hpf6p:
        m0 = 1.0, m1 = -k, m2 = -1.0;
        break;
    case SfzFilterType::bpf2p:
        m0 = 0.0, m1 = k, m2 = 0.0; // unity at the centre
        break;
    case SfzFilterType::brf2p:
        m0 = 1.0, m1 = -k, m2 = 0.0;
        break;
    case SfzFilterType::pkf2p:
        k = 1.0 / (q * a);
        m0 = 1.0, m1 = k * (a * a - 1.0), m2 = 0.0;
        break;
    case SfzFilterType::lsh:
        warp = 1.0 / std::sqrt(a);
        m0 = 1.0, m1 = k * (a - 1.0), m2 = a * a - 1.0;
        break;
    case SfzFilterType::hsh:
        warp = std::sqrt(a);
        m0 = a * a, m1 = k * (1.0 - a) * a, m2 = 1.0 - a * a;
        break;
    default: // the low-passes
        break;
    }
    damping = k, inputMix = m0, bandMix = m1, lowMix = m2, shelfWarp = warp;
}

void SfzVoiceFilter::moveCutoff(double cutoffHz) noexcept
{
    // A cutoff that stands still (an envelope holding or sustaining) costs nothing.
    if (cutoffHz == lastCutoff)
    {
        lastMove = 1.0;
        return;
    }
    lastCutoff = cutoffHz;
    const double target = boundedCutoff(cutoffHz);
    const double move = designedCutoff > 0.0 ? target / designedCutoff : 1.0;
    design(target); // a resonance move still redesigns at the same cutoff

    // A sweep that goes on the way it went is met halfway through the step by where it will be by
    // then: its second half runs on by half the smaller of this move and the last, so that the sweep
    // moves twice per step. A sweep that starts, stops or turns, and moves of up to a tenth of a
    // semitone (an LFO's usual step), are made once per step: no guess overshoots a turn or a jump.
    constexpr double smallMove = 1.0057929410678534; // 2^(10 / 1200)
    const bool rising = move >= smallMove && lastMove >= smallMove;
    const bool falling = move <= 1.0 / smallMove && lastMove <= 1.0 / smallMove;
    pendingCutoff = -1.0;
    if (rising || falling)
    {
        const double smaller = rising ? juce::jmin(move, lastMove) : juce::jmax(move, lastMove);
        pendingCutoff = boundedCutoff(target * std::sqrt(smaller));
    }
    lastMove = move;
}

double SfzVoiceFilter::boundedCutoff(double cutoffHz) const noexcept
{
    // NaN fails both comparisons and ends on the lowest cutoff.
    return cutoffHz > minimumCutoffHz ? juce::jmin(cutoffHz, rate * maximumCutoffFraction) : minimumCutoffHz;
}

int SfzVoiceFilter::halfOfCutoffMove(int numSamples) noexcept
{
    if (pendingCutoff < 0.0)
        return 0;
    // On a block boundary, so that both halves keep the four-sample steps. A call too short for two
    // halves stays where the move took it.
    const int half = (numSamples / 2) / blockSamples * blockSamples;
    if (half == 0)
        pendingCutoff = -1.0;
    return half;
}

namespace
{
using Coefficients = SfzVoiceFilter::SectionCoefficients;

// One block's arithmetic, on one side's four lanes or on both sides' eight: the outputs from the
// block's inputs (each broadcast across its side) and its starting state, and the state a block on.
// Written through references: an eight-wide value passed between functions would change the calling
// convention between the builds for processors with and without AVX.
template <typename Vector, typename BlockCoefficients>
inline void stepBlock(const BlockCoefficients& c, const Vector& x0, const Vector& x1, const Vector& x2,
                      const Vector& x3, const Vector& s1, const Vector& s2, Vector& state,
                      Vector& output) noexcept
{
    // Chains of multiply-adds, inputs first: only the state's share waits on the block before.
    Vector sum = c.outputFromInput[3] * x3;
    sum = c.outputFromInput[2] * x2 + sum;
    sum = c.outputFromInput[1] * x1 + sum;
    sum = c.outputFromInput[0] * x0 + sum;
    sum = c.outputFromState2 * s2 + sum;
    output = c.outputFromState1 * s1 + sum;
    Vector input = c.moveFromInput[3] * x3;
    input = c.moveFromInput[2] * x2 + input;
    input = c.moveFromInput[1] * x1 + input;
    input = c.moveFromInput[0] * x0 + input;
    // Summed as two halves that do not wait on each other: the chain from one block's state to the next
    // is then a broadcast, one multiply-add and one add. The state itself is added last in each half,
    // so that the small moves of a low cutoff are not rounded away.
    state = (c.moveFromState1 * s1 + state) + (c.moveFromState2 * s2 + input);
}

// Four samples of one side through a section, in place; the state rides in lanes 0 and 1. The outputs
// depend only on the block's starting state and inputs, so they come out as one vector; only the state
// update is a chain, one step per block.
inline void processBlock(const Coefficients& c, float* samples, SfzVoiceFilter::Float4& state) noexcept
{
    using Float4 = SfzVoiceFilter::Float4;
    Float4 x;
    std::memcpy(&x, samples, sizeof(x));
    const Float4 x0 = Float4{} + x[0], x1 = Float4{} + x[1], x2 = Float4{} + x[2], x3 = Float4{} + x[3];
    const Float4 s1 = Float4{} + state[0], s2 = Float4{} + state[1];
    Float4 output;
    stepBlock(c, x0, x1, x2, x3, s1, s2, state, output);
    std::memcpy(samples, &output, sizeof(output));
}

// Eight floats: both sides of a block side by side, left in the low half and right in the high one.
using Float8 = float __attribute__((vector_size(32)));

// A section's block coefficients once for each side, as the stereo block step reads them.
struct StereoCoefficients
{
    Float8 outputFromState1, outputFromState2, outputFromInput[SfzVoiceFilter::blockSamples];
    Float8 moveFromState1, moveFromState2, moveFromInput[SfzVoiceFilter::blockSamples];

    StereoCoefficients() noexcept = default;
    explicit StereoCoefficients(const Coefficients& c) noexcept
    {
        // Written through references: an eight-wide value passed between functions would change the
        // calling convention between the builds for processors with and without AVX.
        const auto bothHalves = [](Float8& out, const SfzVoiceFilter::Float4& v) noexcept
        {
            out = __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
        };
        bothHalves(outputFromState1, c.outputFromState1);
        bothHalves(outputFromState2, c.outputFromState2);
        bothHalves(moveFromState1, c.moveFromState1);
        bothHalves(moveFromState2, c.moveFromState2);
        for (int j = 0; j < SfzVoiceFilter::blockSamples; ++j)
        {
            bothHalves(outputFromInput[j], c.outputFromInput[j]);
            bothHalves(moveFromInput[j], c.moveFromInput[j]);
        }
    }
};

// Four samples of both sides through a section at once: the same arithmetic as processBlock, lane for
// lane, in one eight-wide register where the processor has them (half the instructions per sample),
// and as two four-wide halves elsewhere. Each side's states ride in lanes 0 and 1 of its half. The
// outputs come back in one register, both sides side by side.
inline void filterStereoBlock(const StereoCoefficients& c, const float* left, const float* right,
                              Float8& state, Float8& output) noexcept
{
    using Float4 = SfzVoiceFilter::Float4;
    Float4 leftInput, rightInput;
    std::memcpy(&leftInput, left, sizeof(leftInput));
    std::memcpy(&rightInput, right, sizeof(rightInput));
    const Float8 x = __builtin_shufflevector(leftInput, rightInput, 0, 1, 2, 3, 4, 5, 6, 7);
    const Float8 x0 = __builtin_shufflevector(x, x, 0, 0, 0, 0, 4, 4, 4, 4);
    const Float8 x1 = __builtin_shufflevector(x, x, 1, 1, 1, 1, 5, 5, 5, 5);
    const Float8 x2 = __builtin_shufflevector(x, x, 2, 2, 2, 2, 6, 6, 6, 6);
    const Float8 x3 = __builtin_shufflevector(x, x, 3, 3, 3, 3, 7, 7, 7, 7);
    const Float8 s1 = __builtin_shufflevector(state, state, 0, 0, 0, 0, 4, 4, 4, 4);
    const Float8 s2 = __builtin_shufflevector(state, state, 1, 1, 1, 1, 5, 5, 5, 5);
    stepBlock(c, x0, x1, x2, x3, s1, s2, state, output);
}

// Puts a block's filtered sides back in place.
inline void storeStereoBlock(const Float8& output, float* left, float* right) noexcept
{
    using Float4 = SfzVoiceFilter::Float4;
    const Float4 leftOutput = __builtin_shufflevector(output, output, 0, 1, 2, 3);
    const Float4 rightOutput = __builtin_shufflevector(output, output, 4, 5, 6, 7);
    std::memcpy(left, &leftOutput, sizeof(leftOutput));
    std::memcpy(right, &rightOutput, sizeof(rightOutput));
}

// Adds a block's filtered sides (as filterStereoBlock hands them out) into the mix at their levels.
inline void mixStereoBlock(const Float8& output, const Float8& level, float* mixLeft,
                           float* mixRight) noexcept
{
    using Float4 = SfzVoiceFilter::Float4;
    Float4 leftMix, rightMix;
    std::memcpy(&leftMix, mixLeft, sizeof(leftMix));
    std::memcpy(&rightMix, mixRight, sizeof(rightMix));
    const Float8 scaled = output * level;
    leftMix += __builtin_shufflevector(scaled, scaled, 0, 1, 2, 3);
    rightMix += __builtin_shufflevector(scaled, scaled, 4, 5, 6, 7);
    std::memcpy(mixLeft, &leftMix, sizeof(leftMix));
    std::memcpy(mixRight, &rightMix, sizeof(rightMix));
}

inline void processSample(const Coefficients& c, float& sample, float& s1, float& s2) noexcept
{
    const float x = sample, state1 = s1, state2 = s2;
    sample = c.output1 * state1 + c.output2 * state2 + c.direct * x;
    s1 = (state1 + c.input1 * x) + (c.step11 * state1 + c.step12 * state2);
    s2 = (state2 + c.input2 * x) + (c.step21 * state1 + c.step22 * state2);
}
} // namespace

// Built twice on x86-64: once for any processor and once for those with AVX2 and fused multiply-add
// (nearly all of the last decade), picked when the library loads; the fused forms halve the work of
// the block step.
SFZ_AVX2_CLONE
int SfzVoiceFilter::processSections(float* left, float* right, int numSamples, const MixRamp* mix) noexcept
{
    // Copies the compiler knows no output sample can overwrite, so they stay in registers: the
    // stereo step's for both sides, the one-side step's otherwise.
    const int blockEnd = numSamples - numSamples % blockSamples;
    const bool stereoBlocks = right != nullptr && blockEnd > 0;
    const StereoCoefficients stereo = stereoBlocks ? StereoCoefficients(coefficients) : StereoCoefficients();
    const Coefficients c = coefficients;
    int mixed = 0;
    for (int section = 0; section < sections; ++section)
    {
        float* leftState = state.data() + 2 * section;
        float* rightState = state.data() + 2 * maxSections + 2 * section;
        float l1 = leftState[0], l2 = leftState[1], r1 = rightState[0], r2 = rightState[1];
        if (stereoBlocks)
        {
            // Both sides in one step of the chain; the last section's blocks join the mix as they come
            // out, while they are still in registers.
            Float8 states{l1, l2, 0.0f, 0.0f, r1, r2, 0.0f, 0.0f}, output{};
            if (mix != nullptr && section == sections - 1)
            {
                const Float8 from{mix->fromLeft,  mix->fromLeft,  mix->fromLeft,  mix->fromLeft,
                                  mix->fromRight, mix->fromRight, mix->fromRight, mix->fromRight};
                const Float8 slope{mix->slopeLeft,  mix->slopeLeft,  mix->slopeLeft,  mix->slopeLeft,
                                   mix->slopeRight, mix->slopeRight, mix->slopeRight, mix->slopeRight};
                Float8 position{1.0f, 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f, 4.0f}; // i + 1 of each lane
                // Only the mix takes these blocks, so they are not put back in place.
                float* const mixLeft = mix->left;
                float* const mixRight = mix->right;
                for (int i = 0; i < blockEnd; i += blockSamples)
                {
                    filterStereoBlock(stereo, left + i, right + i, states, output);
                    mixStereoBlock(output, from + slope * position, mixLeft + i, mixRight + i);
                    position += static_cast<float>(blockSamples);
                }
                mixed = blockEnd;
            }
            else
                for (int i = 0; i < blockEnd; i += blockSamples)
                {
                    filterStereoBlock(stereo, left + i, right + i, states, output);
                    storeStereoBlock(output, left + i, right + i);
                }
            l1 = states[0], l2 = states[1], r1 = states[4], r2 = states[5];
        }
        else if (right == nullptr)
        {
            Float4 leftVector{l1, l2, 0.0f, 0.0f};
            for (int i = 0; i < blockEnd; i += blockSamples)
                processBlock(c, left + i, leftVector);
            l1 = leftVector[0], l2 = leftVector[1];
        }
        for (int i = blockEnd; i < numSamples; ++i)
        {
            processSample(c, left[i], l1, l2);
            if (right != nullptr)
                processSample(c, right[i], r1, r2);
        }
        leftState[0] = l1, leftState[1] = l2, rightState[0] = r1, rightState[1] = r2;
    }
    return mixed;
}

void SfzVoiceFilter::process(float* left, float* right, int numSamples) noexcept
{
    const int half = halfOfCutoffMove(numSamples);
    processAtCurrentCutoff(left, right, half);
    if (pendingCutoff >= 0.0)
        finishCutoffMove();
    processAtCurrentCutoff(left + half, right != nullptr ? right + half : nullptr, numSamples - half);
}

void SfzVoiceFilter::processIntoMix(float* left, float* right, int numSamples, const MixRamp& mix) noexcept
{
    const int half = halfOfCutoffMove(numSamples);
    processIntoMixAtCurrentCutoff(left, right, half, mix);
    if (pendingCutoff >= 0.0)
        finishCutoffMove();
    // The second half goes on along the same straight line of levels.
    MixRamp rest = mix;
    rest.left = mix.left + half;
    rest.right = mix.right != nullptr ? mix.right + half : nullptr;
    rest.fromLeft = mix.fromLeft + mix.slopeLeft * static_cast<float>(half);
    rest.fromRight = mix.fromRight + mix.slopeRight * static_cast<float>(half);
    processIntoMixAtCurrentCutoff(left + half, right != nullptr ? right + half : nullptr, numSamples - half,
                                  rest);
}

void SfzVoiceFilter::finishCutoffMove() noexcept
{
    const double target = pendingCutoff;
    pendingCutoff = -1.0;
    design(target);
}

void SfzVoiceFilter::processAtCurrentCutoff(float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    if (!onePole)
    {
        processSections(left, right, numSamples, nullptr);
        return;
    }
    processOnePole(left, 0, numSamples);
    if (right != nullptr)
        processOnePole(right, 1, numSamples);
}

void SfzVoiceFilter::processIntoMixAtCurrentCutoff(float* left, float* right, int numSamples,
                                                   const MixRamp& mix) noexcept
{
    if (numSamples <= 0)
        return;
    int mixed = 0;
    if (!onePole && right != nullptr)
        mixed = processSections(left, right, numSamples, &mix);
    else
        processAtCurrentCutoff(left, right, numSamples);
    // What the block step did not mix: the samples after its last block, or all of them.
    for (int i = mixed; i < numSamples; ++i)
    {
        const auto position = static_cast<float>(i + 1);
        mix.left[i] += left[i] * (mix.fromLeft + mix.slopeLeft * position);
        if (right != nullptr)
            mix.right[i] += right[i] * (mix.fromRight + mix.slopeRight * position);
    }
}

void SfzVoiceFilter::processOnePole(float* samples, int side, int numSamples) noexcept
{
    float* sideState = state.data() + side * 2 * maxSections;
    float s = sideState[0];
    const float gain = onePoleGain;
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i];
        const float v = (input - s) * gain;
        const float low = v + s;
        s = low + v;
        samples[i] = onePoleHighPass ? input - low : low;
    }
    sideState[0] = s;
}
