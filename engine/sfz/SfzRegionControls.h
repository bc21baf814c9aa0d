#pragma once

// What decides, beyond key and velocity, whether a region answers a note or a controller: keyswitches,
// controller, pitch-bend and aftertouch ranges, and the controller crossings that start a region by
// themselves. Read by the parser into every region record and copied as is into the region the
// sampler plays; the audio thread only reads it.

#include "engine/sfz/SfzControllerModulation.h"

#include <juce_core/juce_core.h>

#include <vector>

// A range of one controller's values, both ends included.
struct SfzControllerRange
{
    int controller = 0;
    int low = 0, high = 127;

    bool contains(int value) const noexcept { return value >= low && value <= high; }
};

struct SfzRegionControls
{
    static constexpr int noKey = -1;

    // Keyswitches (MIDI keys; noKey where the file gives none). sw_lokey..sw_hikey is the instrument's
    // keyswitch range: a key there chooses an articulation and sounds nothing.
    int swLokey = noKey, swHikey = noKey;
    int swLast = noKey;     // the region plays while this was the last keyswitch pressed
    int swDown = noKey;     // ... while this key is held
    int swUp = noKey;       // ... while this key is not held
    int swPrevious = noKey; // ... when the note before this one was on this key
    int swDefault = noKey;  // the keyswitch a channel starts with, before any is pressed
    juce::String swLabel;   // the articulation's name, kept for a display that wants it

    // The pitch wheel (-8192..8192) and channel aftertouch (0..127) a note must find.
    int loBend = -8192, hiBend = 8192;
    int loChanaft = 0, hiChanaft = 127;

    // locc/hicc: every range must hold the channel's controller value when the note starts.
    std::vector<SfzControllerRange> controllerConditions;
    // on_locc/on_hicc: the region sounds by itself when a controller moves into its range.
    std::vector<SfzControllerRange> controllerTriggers;

    // How many voices the region may sound at once on a channel, and how many on one key with the
    // other regions of its group (0: no limit of its own). With note_selfmask on, a note only takes
    // over voices of its key struck no harder than itself.
    int polyphony = 0, notePolyphony = 0;
    int noteSelfmask = 1;
    // polyphony written on a <group>, <master> or <global> header: how many voices the regions under it
    // may sound together on a channel. They are told apart by polyphonyGroup: the regions' group=
    // number where they have one (so headers naming the same group share one limit), else the header.
    int groupPolyphony = 0;
    int polyphonyGroup = 0;

    // rt_dead=off: a release sample sounds only while a voice its key started still does; on, it
    // sounds whatever became of that voice. Without the opcode it sounds always, as before the
    // opcode was read, so that instruments made of release samples alone keep playing them.
    static constexpr int notGiven = -1;
    int rtDead = notGiven;
    // How much quieter a release sample is for every second its key was held, in dB: a long note has
    // rung out, so its release should not sound as loud as a short one's.
    float rtDecay = 0.0f;

    // Whether the sustain pedal (the controller sustain_cc, 64 unless given) and the sostenuto pedal
    // (controller 66) hold the region's notes after their keys are released.
    static constexpr int sustainPedalController = 64;
    static constexpr int sostenutoPedalController = 66;
    int sustainSw = 1, sostenutoSw = 1;
    int sustainCc = sustainPedalController;

    // Crossfades by key and velocity, fixed when the note starts: fading in, the region is silent up
    // to the low end and full from the high end; fading out, the other way round. The format's
    // defaults fade nothing. Curves: 1 "power" (constant power across a pair), 0 "gain" (constant
    // amplitude).
    int xfinLokey = 0, xfinHikey = 0, xfoutLokey = 127, xfoutHikey = 127;
    int xfinLovel = 0, xfinHivel = 0, xfoutLovel = 127, xfoutHivel = 127;
    int xfKeycurve = 1, xfVelcurve = 1, xfCccurve = 1;

    // Controllers that move the note while it sounds, and the controller crossfades.
    SfzControllerModulations modulations;

    bool fadesByKeyOrVelocity() const noexcept
    {
        return xfinHikey > 0 || xfoutLokey < 127 || xfinHivel > 0 || xfoutLovel < 127;
    }

    // True when anything above can keep a note from playing: regions without it skip every check.
    bool limitsNotes() const noexcept
    {
        return swLast != noKey || swDown != noKey || swUp != noKey || swPrevious != noKey || loBend > -8192 ||
               hiBend < 8192 || loChanaft > 0 || hiChanaft < 127 || !controllerConditions.empty();
    }
};
