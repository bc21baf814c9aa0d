#include "engine/sfz/SfzRegion.h"

SoundFontEngine::SfzState::Region makeSfzRegion(const ParsedSfzRegion& parsed, const LoadedSample& sample)
{
    SoundFontEngine::SfzState::Region region;
    region.sampleData = sample.sampleData;
    region.sourceSampleRate = sample.sourceSampleRate;

    const int length = sample.sampleData != nullptr ? sample.sampleData->getNumSamples() : 0;
    region.offset = juce::jlimit(0, juce::jmax(0, length - 1), parsed.offset);
    if (parsed.end < 1)
        region.end = length;
    else if (juce::jmin(length, parsed.end) > region.offset)
        region.end = juce::jmin(length, parsed.end);
    else
        region.end = region.offset + 1;

    region.loKey = parsed.loKey;
    region.hiKey = parsed.hiKey;
    region.loVel = parsed.loVel;
    region.hiVel = parsed.hiVel;
    region.pitchKeycenter = parsed.pitchKeycenter;
    region.loopStart = parsed.loopStart;
    region.loopEnd = parsed.loopEnd;
    region.gain = parsed.gain;
    region.pan = parsed.pan;
    region.ampegAttack = parsed.ampegAttack;
    region.ampegDecay = parsed.ampegDecay;
    region.ampegSustain = parsed.ampegSustain;
    region.ampegRelease = parsed.ampegRelease;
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
    region.loopMode = parsed.loopMode;
    region.trigger = parsed.trigger;
    return region;
}
