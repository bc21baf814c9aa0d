#include "engine/sfz/SfzRegion.h"

#include <limits>

namespace
{
// Where the region plays inside the sample: offset and end. The file names the last frame to play
// (end=99 plays frame 99); the region keeps the frame after it, as the loop end is kept too.
void placeInSample(SoundFontEngine::SfzState::Region& region, const ParsedSfzRegion& parsed, int length)
{
    region.offset = juce::jlimit(0, juce::jmax(0, length - 1), parsed.offset);
    const int endAfter = parsed.end < 1 || parsed.end >= length ? length : parsed.end + 1;
    region.end = endAfter > region.offset ? endAfter : region.offset + 1;
}

// The file names the last frame of the loop, as a sample's stored loop does; the region keeps the
// frame after it. Not given stays -1.
int loopEndAfter(int writtenLoopEnd)
{
    return writtenLoopEnd < 0 || writtenLoopEnd == std::numeric_limits<int>::max() ? writtenLoopEnd
                                                                                   : writtenLoopEnd + 1;
}

// A reversed region plays the same stretch of the sample from its end to its start: the sample data
// is already reversed, so every frame position is mirrored into it.
void mirrorForReverse(SoundFontEngine::SfzState::Region& region, int length)
{
    const int offset = region.offset;
    region.offset = length - region.end;
    region.end = length - offset;
    if (region.loopStart >= 0 && region.loopEnd > region.loopStart)
    {
        const int loopStart = region.loopStart;
        region.loopStart = length - juce::jmin(length, region.loopEnd);
        region.loopEnd = length - loopStart;
    }
}
} // namespace

SoundFontEngine::SfzState::Region makeSfzRegion(const ParsedSfzRegion& parsed, const LoadedSample& sample)
{
    SoundFontEngine::SfzState::Region region;
    region.sampleData = sample.sampleData;
    region.sourceSampleRate = sample.sourceSampleRate;

    const int length = sample.sampleData != nullptr ? sample.sampleData->getNumSamples() : 0;
    region.loKey = parsed.loKey;
    region.hiKey = parsed.hiKey;
    region.loVel = parsed.loVel;
    region.hiVel = parsed.hiVel;
    region.pitchKeycenter = parsed.pitchKeycenter;
    region.loopStart = parsed.loopStart;
    region.loopEnd = loopEndAfter(parsed.loopEnd);
    region.loopMode = parsed.loopMode;
    placeInSample(region, parsed, length);
    if (parsed.reverse && parsed.generator == SfzGenerator::none)
        mirrorForReverse(region, length);

    if (parsed.generator != SfzGenerator::none)
    {
        // A generator is an endless waveform: it loops whatever the file says, from its first frame.
        region.offset = 0;
        region.end = length;
        region.loopStart = sample.loopStart;
        region.loopEnd = sample.loopEnd;
        region.loopMode = SfzLoopMode::loopContinuous;
    }
    else if (sample.hasLoop())
    {
        // A loop stored in the sample fills in what the SFZ leaves out, and without a loop_mode the
        // format plays such a sample looping.
        if (parsed.loopStart < 0)
            region.loopStart = sample.loopStart;
        if (parsed.loopEnd < 0)
            region.loopEnd = sample.loopEnd;
        if (!parsed.loopModeWritten)
            region.loopMode = SfzLoopMode::loopContinuous;
    }

    region.gain = parsed.gain;
    region.pan = parsed.pan;
    region.ampegAttack = parsed.ampegAttack;
    region.ampegDecay = parsed.ampegDecay;
    region.ampegSustain = parsed.ampegSustain;
    region.ampegRelease = parsed.ampegRelease;
    region.ampegDelay = parsed.ampegDelay;
    region.ampegStart = parsed.ampegStart;
    region.ampegHold = parsed.ampegHold;
    region.ampegVel2Delay = parsed.ampegVel2Delay;
    region.ampegVel2Attack = parsed.ampegVel2Attack;
    region.ampegVel2Hold = parsed.ampegVel2Hold;
    region.ampegVel2Decay = parsed.ampegVel2Decay;
    region.ampegVel2Sustain = parsed.ampegVel2Sustain;
    region.ampegVel2Release = parsed.ampegVel2Release;
    region.filterEnvelope = parsed.fileg;
    region.ampLfo = parsed.amplfo;
    region.filterLfo = parsed.fillfo;
    region.pitchLfo = parsed.pitchlfo;
    region.pitchEnvelope = parsed.pitcheg;
    region.flexEnvelopes = parsed.flexEnvelopes;
    region.flexLfos = parsed.flexLfos;
    region.filter.type = parsed.filterType;
    region.filter.cutoff = parsed.cutoff;
    region.filter.resonance = parsed.resonance;
    region.filter.gain = parsed.filterGain;
    region.filter.keytrack = parsed.filterKeytrack;
    region.filter.keycenter = parsed.filterKeycenter;
    region.filter.veltrack = parsed.filterVeltrack;
    region.filter.random = parsed.filterRandom;
    region.filter2.type = parsed.filter2Type;
    region.filter2.cutoff = parsed.cutoff2;
    region.filter2.resonance = parsed.resonance2;
    region.filter2.gain = parsed.filter2Gain;
    region.filter2.keytrack = parsed.filter2Keytrack;
    region.filter2.keycenter = parsed.filter2Keycenter;
    region.filter2.veltrack = parsed.filter2Veltrack;
    region.cutoffChanaft = parsed.cutoffChanaft;
    region.cutoffPolyaft = parsed.cutoffPolyaft;
    region.tune = parsed.tune;
    region.pitchKeytrack = parsed.pitchKeytrack;
    region.ampVeltrack = parsed.ampVeltrack;
    region.loRand = parsed.loRand;
    region.hiRand = parsed.hiRand;
    region.transpose = parsed.transpose;
    region.group = parsed.group;
    region.offBy = parsed.offBy;
    region.seqLength = parsed.seqLength;
    region.seqPosition = parsed.seqPosition;
    region.trigger = parsed.trigger;
    region.controls = parsed.controls;
    region.limitsNotes = parsed.controls.limitsNotes();

    region.offsetRandom = parsed.offsetRandom;
    region.delay = parsed.delay;
    region.delayRandom = parsed.delayRandom;
    region.ampKeytrack = parsed.ampKeytrack;
    region.ampKeycenter = parsed.ampKeycenter;
    region.ampRandom = parsed.ampRandom;
    region.velocityCurve = parsed.ampVelcurve;
    region.pitchVeltrack = parsed.pitchVeltrack;
    region.pitchRandom = parsed.pitchRandom;
    region.ownBendRange = parsed.ownBendRange;
    region.bendUp = parsed.bendUp;
    region.bendDown = parsed.bendDown;
    region.width = parsed.width;
    region.position = parsed.position;
    region.panKeytrack = parsed.panKeytrack;
    region.panKeycenter = parsed.panKeycenter;
    region.panVeltrack = parsed.panVeltrack;
    return region;
}
