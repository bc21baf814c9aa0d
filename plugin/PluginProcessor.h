#pragma once

// The host-facing object: an instrument that takes MIDI and produces stereo (or mono) audio.
//
// Threads: the host calls processBlock on its audio thread and everything else on its message
// thread, except get/setStateInformation (any host thread). Locks, outermost first: the catalogue
// lock may be held while the engine lock is taken, never the reverse; the debug log lock is
// innermost.

#include "engine/SoundFontEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>

class OrvalisAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AsyncUpdater
{
public:
    OrvalisAudioProcessor();
    ~OrvalisAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void handleAsyncUpdate() override;

    // Copies the seven parameter values into the engine, each under its own short engine lock.
    // Audio thread (start of every block) and message thread (end of prepareToPlay).
    void syncParametersToEngine();

    // Any thread: logs, replaces the status under the catalogue lock, and notifies the editor.
    void setStatusText(const juce::String& text);
    juce::String getStatusText() const;

    // Switches all 16 channels to one preset of the loaded file. Message thread or a worker; the
    // host gets silence while the engine switches.
    bool selectPreset(int bank, int program);

    // Names as the user sees them. Any thread; they take the engine lock briefly.
    juce::String getPresetDisplayName(int bank, int program) const;
    static juce::String getExpandedPresetDisplayName(const SoundFontEngine::PresetInfo& preset);
    std::vector<SoundFontEngine::PresetInfo> getPresetsForBank(int bank) const;

    SoundFontEngine& getEngine() noexcept { return engine; }
    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }

private:
    juce::AudioProcessorValueTreeState parameters;
    SoundFontEngine engine;

    // Guards statusText and the library members.
    mutable juce::CriticalSection catalogueLock;
    juce::String currentSoundFontPath;
    juce::String statusText{"Import an SF2 or SFZ to get started."};
    int selectedLibraryIndex = -1;

    // Cached at construction so that the audio thread reads parameters without any lookup.
    std::atomic<float>* masterVolumeValue = nullptr;
    std::atomic<float>* polyphonyValue = nullptr;
    std::atomic<float>* transposeValue = nullptr;
    std::atomic<float>* pitchBendRangeValue = nullptr;
    std::atomic<float>* glissandoTimeMsValue = nullptr;
    std::atomic<float>* glideModeValue = nullptr;
    std::atomic<float>* sweepOffsetSemitonesValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrvalisAudioProcessor)
};
