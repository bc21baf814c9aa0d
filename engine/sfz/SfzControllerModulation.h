#pragma once

// Controllers that move a sounding note: gain_ccN / volume_onccN (dB), amplitude_onccN (percent),
// pan_onccN (percent), tune_onccN / pitch_onccN (cents), each through a curve (_curveccN) and a
// smoothing time (_smoothccN), and the controller crossfades (xfin_loccN ... xfout_hiccN).
//
// A region carries a short list of these, fixed in size so that nothing here allocates; a voice keeps
// one smoothed value per entry and moves them a control step at a time while it sounds. Regions with
// an empty list never reach this code. No JUCE: the parser, the engine and the fuzzer share it.
//
// To give a new destination controllers (a filter's cutoff, an LFO's depth), add a target below, its
// opcode names to the table in SfzControllerModulation.cpp and its sum to SfzModulationSums (addUp fills
// it); a voice keeps the latest sums in Voice::controllerSums, updated every control step.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

enum class SfzModulationTarget : std::uint8_t
{
    volume,       // dB, added up
    amplitude,    // percent: the sum replaces the region's full level, so a controller can silence it
    pan,          // percent of the way to a side, added to the note's pan
    pitch,        // cents, added up
    crossfadeIn,  // the gain rises from 0 at the low end of the range to 1 at its high end
    crossfadeOut, // the gain falls from 1 at the low end to 0 at the high end
    cutoff,       // cents, added up (cutoff_onccN), on the first filter
    cutoff2,      // the same on the second filter (cutoff2_onccN)
    resonance,    // dB, added up (resonance_onccN)
    resonance2,
    // The SFZ 1 LFOs' depths (in each one's unit) and frequencies (Hz), added to the region's.
    ampLfoDepth,
    filterLfoDepth,
    pitchLfoDepth,
    ampLfoFreq,
    filterLfoFreq,
    pitchLfoFreq,
    // Read once, when a note starts: seconds added to an envelope stage (levels in percent for start
    // and sustain, cents for the depths), ampeg_attack_onccN and the like.
    ampegDelay,
    ampegStart,
    ampegAttack,
    ampegHold,
    ampegDecay,
    ampegSustain,
    ampegRelease,
    filegDelay,
    filegStart,
    filegAttack,
    filegHold,
    filegDecay,
    filegSustain,
    filegRelease,
    filegDepth,
    pitchegDelay,
    pitchegStart,
    pitchegAttack,
    pitchegHold,
    pitchegDecay,
    pitchegSustain,
    pitchegRelease,
    pitchegDepth,
    count
};

// True for the targets read only when a note starts.
constexpr bool sfzModulationAtNoteOn(SfzModulationTarget target) noexcept
{
    return target >= SfzModulationTarget::ampegDelay && target < SfzModulationTarget::count;
}

struct SfzControllerModulation
{
    SfzModulationTarget target = SfzModulationTarget::volume;
    std::uint8_t controller = 0;
    std::uint8_t curve = 0; // curve_index of the shape the controller is read through; 0 is linear
    float depth = 0.0f;     // in the target's unit, reached at controller value 127
    float smoothSeconds = 0.0f;
    // Crossfades only: the controller range the fade spans.
    std::uint8_t low = 0, high = 0;
};

// How a crossfade's position (0 at its silent end, 1 at its full end) becomes a gain: "gain" follows
// the position in a straight line, "power" (the format's default) keeps two opposite fades at a
// constant power.
enum class SfzCrossfadeCurve : std::uint8_t
{
    gain = 0,
    power = 1
};

struct SfzControllerModulations
{
    // Real instruments use a handful; a file that names more keeps the first ones.
    static constexpr int capacity = 16;
    std::array<SfzControllerModulation, capacity> entries{};
    int count = 0;
    SfzCrossfadeCurve crossfadeCurve = SfzCrossfadeCurve::power; // xf_cccurve

    bool empty() const noexcept { return count == 0; }
    const SfzControllerModulation* begin() const noexcept { return entries.data(); }
    const SfzControllerModulation* end() const noexcept { return entries.data() + count; }

    // The entry for this target and controller, added when there is none; nullptr when the list is full.
    SfzControllerModulation* findOrAdd(SfzModulationTarget target, int controller) noexcept;
    // Drops entries that cannot move anything (a curve or smoothing given without a depth).
    void dropSilentEntries() noexcept;
    bool has(SfzModulationTarget target) const noexcept;
    // True when some entry moves the note while it sounds (not only when it starts).
    bool movesSoundingNotes() const noexcept;
};

// The opcodes that carry a controller number in their name (volume_oncc1, pan_curvecc10, xfin_locc1).
enum class SfzModulationField : std::uint8_t
{
    none,
    depth,
    curve,
    smooth,
    low,
    high
};

struct SfzModulationOpcodeName
{
    SfzModulationField field = SfzModulationField::none;
    SfzModulationTarget target = SfzModulationTarget::volume;
    int controller = 0;
};

SfzModulationOpcodeName findSfzModulationOpcode(std::string_view lowerCaseName) noexcept;

// Stores one opcode's value (already read as a number) into the list.
void setSfzModulationField(SfzControllerModulations& modulations, const SfzModulationOpcodeName& name,
                           double value) noexcept;

// A crossfade's gain at a key, velocity or controller value: fading in, silent up to low and full from
// high; fading out, full up to low and silent from high.
float sfzCrossfadeGain(int value, int low, int high, bool fadeIn, SfzCrossfadeCurve curve) noexcept;

// The curves a controller can be read through, by curve_index, each 128 values: 0 linear 0..1,
// 1 bipolar -1..1, 2 inverted 1..0, 3 inverted bipolar 1..-1, 4 square, 5 square root, then the
// instrument's own <curve> headers (which may also replace these). An index with no curve is linear.
using SfzModulationCurve = std::array<float, 128>;

class SfzModulationCurves
{
public:
    SfzModulationCurves();
    // Adds or replaces a curve (load time only).
    void set(int index, const SfzModulationCurve& values);
    const SfzModulationCurve& get(int index) const noexcept;

private:
    SfzModulationCurve linear{};
    std::vector<SfzModulationCurve> curves;
};

// What the entries add up to at one moment.
struct SfzModulationSums
{
    float volumeDecibels = 0.0f;
    bool amplitudeGiven = false;
    float amplitudePercent = 0.0f;
    float panPercent = 0.0f;
    float pitchCents = 0.0f;
    float crossfadeGain = 1.0f;
    float cutoffCents = 0.0f, cutoff2Cents = 0.0f, resonanceDecibels = 0.0f, resonance2Decibels = 0.0f;
    float ampLfoDepth = 0.0f, filterLfoDepth = 0.0f, pitchLfoDepth = 0.0f;
    float ampLfoFreq = 0.0f, filterLfoFreq = 0.0f, pitchLfoFreq = 0.0f;

    // The level the volume, amplitude and crossfade entries leave, as a gain.
    float gain() const noexcept;
};

// An entry's value at the controllers' values (no smoothing): what a note-on target adds.
float sfzControllerModulationValue(const SfzControllerModulation& entry, const std::uint8_t* controllers,
                                   const SfzModulationCurves& curves) noexcept;

// One voice's smoothed value per entry, in the entry's own unit (a crossfade's is its gain).
struct SfzVoiceModulation
{
    std::array<float, SfzControllerModulations::capacity> values{};

    // Every entry straight at the controllers' values: a note starts where the controllers stand.
    SfzModulationSums start(const SfzControllerModulations& modulations, const std::uint8_t* controllers,
                            const SfzModulationCurves& curves) noexcept;
    // Every entry one control step of stepSeconds closer to the controllers' values, each as fast as
    // its smoothing time allows.
    SfzModulationSums step(const SfzControllerModulations& modulations, const std::uint8_t* controllers,
                           const SfzModulationCurves& curves, float stepSeconds) noexcept;
};
