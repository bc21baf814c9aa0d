#pragma once

// The pitch glide of one MIDI channel, shared by the SF2 route and the SFZ sampler: which note the
// channel's sound belongs to, the offset in semitones that moves every voice of the channel, and what
// each of the five glide modes does with a note-on and a note-off. The routes own the voices; this
// type only says what the channel's pitch does and which voices to start or release.
//
// Audio thread, engine lock held (loads and resets may call it from another thread under the same
// lock). Allocation-free once constructed: the held-key list is reserved up front.

#include <cstddef>
#include <vector>

// The "glideMode" parameter's choices, in its order.
enum class GlideMode
{
    sweep = 0,  // every note starts the sweep offset away and slides to its pitch
    slide = 1,  // a key played while another is held bends the sounding voice; the first starts plainly
    legato = 2, // as slide, but the first key sweeps in
    always = 3, // every note starts a voice and slides in from the channel's previous note
    stepped = 4 // as always, heard in whole semitones until the glide lands
};

// A parameter index as a mode: 1 to 4 name their modes, anything else is Sweep.
GlideMode glideModeFromIndex(int index) noexcept;

// The engine's glide parameters, as one route hands them to its channels.
struct GlideSettings
{
    GlideMode mode = GlideMode::sweep;
    float timeMs = 0.0f;
    float sweepOffsetSemitones = -2.0f;
    double sampleRate = 44100.0;
};

// What the route does after a note-off: release the voices of releaseKey (none when it is -1), and
// retune the channel when pitchChanged.
struct GlideNoteOff
{
    int releaseKey = -1;
    bool pitchChanged = false;
};

class ChannelGlide
{
public:
    // While a glide runs, the routes render in chunks of at most this many samples and retune after
    // each, so the pitch moves often enough to sound smooth without retuning every sample.
    static constexpr int stepSamples = 32;
    // Keys pressed again and again without a release could grow the held list without bound; past
    // this many the oldest entry makes room instead of the audio thread allocating.
    static constexpr std::size_t heldNoteCapacity = 256;

    // A channel reset (all notes off, a legato phrase ending) forgets the last note on the SFZ route,
    // so the next Always note sweeps in afresh; the SF2 route keeps it, so a program change or an
    // all-notes-off does not change where the next Always glide starts from.
    enum class LastNoteOnReset
    {
        kept,
        forgotten
    };

    explicit ChannelGlide(LastNoteOnReset lastNoteOnReset = LastNoteOnReset::kept);

    int baseNote = -1;          // the note whose voice is sounding and being bent
    int targetNote = -1;        // the note the pitch aims at
    int lastNote = -1;          // the last note started: where the next Always or Stepped glide starts
    float offset = 0.0f;        // semitones applied to every voice of the channel now
    float targetOffset = 0.0f;  // where the running glide ends
    int samplesRemaining = 0;   // output samples left in the running glide; 0 = none
    std::vector<int> heldNotes; // keys held in press order (Slide and Legato only)

    bool isRunning() const noexcept { return samplesRemaining > 0; }

    // The offset the channel is heard at: a stepped glide rounds it to whole semitones (halves away
    // from zero) while it runs, so it climbs as a staircase and still lands exactly.
    float heardOffset(GlideMode mode) const noexcept;

    // Slides from the current offset to target over the glide time, or jumps there when there is no
    // glide time, no sample rate, or less than 0.0001 semitones to go.
    void startGlideTo(float target, const GlideSettings& settings) noexcept;

    // Moves a running glide on by the samples just rendered, along a straight line that lands exactly
    // on its target. Returns whether a glide was running (and so the channel needs retuning).
    bool advance(int samples) noexcept;

    // A note-on of key by the settings' mode. Returns true when the note starts voices of its own,
    // false when the sounding voice is bent to it instead. voiceSounding says whether a voice of the
    // channel still sounds; a route that cannot tell passes whether keys are held.
    bool noteOn(int key, const GlideSettings& settings, bool voiceSounding) noexcept;

    // Starts a note the Sweep way: the sweep offset away from its pitch, sliding to it.
    void startSweep(int key, const GlideSettings& settings) noexcept;

    // A note-off of key by the settings' mode.
    GlideNoteOff noteOff(int key, const GlideSettings& settings) noexcept;

    // Ends the glide and forgets the held keys; the last note as the owner's route wants it.
    void resetChannel() noexcept;
    // Everything back to its start, the last note included (loads, preset changes, playback resets).
    void reset() noexcept;

private:
    void appendHeldNote(int key) noexcept;

    LastNoteOnReset lastNoteOnReset;
};
