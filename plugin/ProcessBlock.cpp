#include "plugin/PluginProcessor.h"

// Audio thread. No file I/O, no logging, no allocation: the only wait is for the engine lock, which
// a load holds just long enough to swap the new instrument in.
void OrvalisAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;

    syncParametersToEngine();

    if (!buffer.hasBeenCleared())
        buffer.clear();

    const int numSamples = buffer.getNumSamples();
    const juce::ScopedLock engineLock(engine.lock);
    // An export or a freewheeling bounce may wait for the disk; live playback never does.
    engine.setNonRealtime(isNonRealtime());

    if (!engine.hasInstrument())
    {
        midiMessages.clear();
        return;
    }

    int renderPosition = 0;
    for (const auto metadata : midiMessages)
    {
        // Events stamped outside the block are played at its nearest edge.
        const int position = juce::jlimit(0, numSamples, metadata.samplePosition);
        if (position > renderPosition)
        {
            engine.renderRange(buffer, renderPosition, position - renderPosition);
            renderPosition = position;
        }
        engine.handleMidiBytes(metadata.data, metadata.numBytes);
    }

    engine.renderRange(buffer, renderPosition, numSamples - renderPosition);
    midiMessages.clear();
}
