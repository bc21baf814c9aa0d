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
// the small moves of a low cutoff are not rounded away against 1. Cheap enough to redo at every
// control step of a cutoff envelope.
struct Matrix
{
    float m11, m12, m21, m22;
};

Matrix times(const Matrix& x, const Matrix& y) noexcept
{
    return {x.m11 * y.m11 + x.m12 * y.m21, x.m11 * y.m12 + x.m12 * y.m22, x.m21 * y.m11 + x.m22 * y.m21,
            x.m21 * y.m12 + x.m22 * y.m22};
}

// x + y + z, entry by entry: a power's small part from smaller ones (A^(m+n) = I + Em + En + Em En).
Matrix plus(const Matrix& x, const Matrix& y, const Matrix& z) noexcept
{
    return {x.m11 + y.m11 + z.m11, x.m12 + y.m12 + z.m12, x.m21 + y.m21 + z.m21, x.m22 + y.m22 + z.m22};
}

struct Pair
{
    float first, second;
};

// row (I + E) and (I + E) column.
Pair rowTimesIdentityPlus(const Pair& row, const Matrix& e) noexcept
{
    return {row.first + (row.first * e.m11 + row.second * e.m21),
            row.second + (row.first * e.m12 + row.second * e.m22)};
}

Pair identityPlusTimesColumn(const Matrix& e, const Pair& column) noexcept
{
    return {column.first + (e.m11 * column.first + e.m12 * column.second),
            column.second + (e.m21 * column.first + e.m22 * column.second)};
}

float dot(const Pair& x, const Pair& y) noexcept
{
    return x.first * y.first + x.second * y.second;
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
    const Matrix e{static_cast<float>(-2.0 * (ggd + k * gd)), static_cast<float>(-2.0 * gd),
                   static_cast<float>(2.0 * gd), static_cast<float>(-2.0 * ggd)};
    const Pair b{static_cast<float>(2.0 * gd), static_cast<float>(2.0 * ggd)};
    const Pair c{static_cast<float>(m1 * d + m2 * gd), static_cast<float>(-m1 * gd + m2 * (1.0 - ggd))};
    const auto direct = static_cast<float>(m0 + m1 * gd + m2 * ggd);

    auto& out = coefficients;
    out.step11 = e.m11, out.step12 = e.m12, out.step21 = e.m21, out.step22 = e.m22;
    out.input1 = b.first, out.input2 = b.second;
    out.output1 = c.first, out.output2 = c.second;
    out.direct = direct;

    // The powers of the per-sample move, each as the identity plus its small part: A^2 = I + E2 with
    // E2 = 2E + E E, then A^3 and A^4 both from A^2, so that neither waits on the other.
    const Matrix e2 = plus(e, e, times(e, e));
    const Matrix e3 = plus(e2, e, times(e2, e));
    const Matrix e4 = plus(e2, e2, times(e2, e2));
    const Matrix powers[blockSamples] = {{0.0f, 0.0f, 0.0f, 0.0f}, e, e2, e3};

    // Output k of a block reads the block's starting state through C A^k, and input j through D when
    // j = k, C A^(k-j-1) B when j < k.
    std::array<float, blockSamples> impulse{};
    impulse[0] = direct;
    for (int k = 0; k < blockSamples; ++k)
    {
        const Pair fromState = rowTimesIdentityPlus(c, powers[k]);
        out.outputFromState1[k] = fromState.first;
        out.outputFromState2[k] = fromState.second;
        if (k + 1 < blockSamples)
            impulse[static_cast<std::size_t>(k + 1)] = dot(fromState, b);
    }
    for (int k = 0; k < blockSamples; ++k)
        for (int j = 0; j < blockSamples; ++j)
            out.outputFromInput[j][k] = j <= k ? impulse[static_cast<std::size_t>(k - j)] : 0.0f;

    // The state a block on: A^4 = I + E4; input j reaches it through A^(3-j) B.
    out.moveFromState1 = Float4{e4.m11, e4.m21, 0.0f, 0.0f};
    out.moveFromState2 = Float4{e4.m12, e4.m22, 0.0f, 0.0f};
    for (int j = 0; j < blockSamples; ++j)
    {
        const Pair toState = identityPlusTimesColumn(powers[blockSamples - 1 - j], b);
        out.moveFromInput[j] = Float4{toState.first, toState.second, 0.0f, 0.0f};
    }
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
    // Chains of multiply-adds, inputs first: only the state's share waits on the block before.
    Float4 output = c.outputFromInput[3] * x3;
    output = c.outputFromInput[2] * x2 + output;
    output = c.outputFromInput[1] * x1 + output;
    output = c.outputFromInput[0] * x0 + output;
    output = c.outputFromState2 * s2 + output;
    output = c.outputFromState1 * s1 + output;
    Float4 input = c.moveFromInput[3] * x3;
    input = c.moveFromInput[2] * x2 + input;
    input = c.moveFromInput[1] * x1 + input;
    input = c.moveFromInput[0] * x0 + input;
    // Summed as two halves that do not wait on each other: the chain from one block's state to the next
    // is then a broadcast, one multiply-add and one add. The state itself is added last in each half,
    // so that the small moves of a low cutoff are not rounded away.
    state = (c.moveFromState1 * s1 + state) + (c.moveFromState2 * s2 + input);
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
    Float8 sum = c.outputFromInput[3] * x3;
    sum = c.outputFromInput[2] * x2 + sum;
    sum = c.outputFromInput[1] * x1 + sum;
    sum = c.outputFromInput[0] * x0 + sum;
    sum = c.outputFromState2 * s2 + sum;
    output = c.outputFromState1 * s1 + sum;
    Float8 input = c.moveFromInput[3] * x3;
    input = c.moveFromInput[2] * x2 + input;
    input = c.moveFromInput[1] * x1 + input;
    input = c.moveFromInput[0] * x0 + input;
    state = (c.moveFromState1 * s1 + state) + (c.moveFromState2 * s2 + input);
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
