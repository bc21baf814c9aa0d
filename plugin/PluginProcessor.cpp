#include "plugin/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "plugin/ParameterLayout.h"
#include "plugin/PresetNames.h"
#include "support/DebugLog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

OrvalisAudioProcessor::OrvalisAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "OrvalisState", createParameterLayout())
{
    masterVolumeValue = parameters.getRawParameterValue(ParameterIds::masterVolume);
    polyphonyValue = parameters.getRawParameterValue(ParameterIds::polyphony);
    transposeValue = parameters.getRawParameterValue(ParameterIds::transpose);
    pitchBendRangeValue = parameters.getRawParameterValue(ParameterIds::pitchBendRange);
    glissandoTimeMsValue = parameters.getRawParameterValue(ParameterIds::glissandoTimeMs);
    glideModeValue = parameters.getRawParameterValue(ParameterIds::glideMode);
    sweepOffsetSemitonesValue = parameters.getRawParameterValue(ParameterIds::sweepOffsetSemitones);

    appendDebugLog("Constructing plugin processor");

    // The library shared by every instance of this user: what the file remembers, then what the
    // included folders hold now, then the presets of libraries not scanned yet, in the background.
    library.loadGlobalLibraryState();
    const auto streaming = getSfzStreaming();
    engine.setSfzStreaming(streaming.thresholdMegabytes, streaming.preloadMilliseconds);
    library.syncIncludedLibrariesFromDisk();
    library.startBackgroundLibraryHydration();
}

OrvalisAudioProcessor::~OrvalisAudioProcessor()
{
    // A running import is cancelled (its folder removed) and may still ask for a load, so it stops
    // first. The other workers finish their current file: hydration first, since it may still be
    // scanning while the restore has already ended.
    library.stopImports();
    library.joinHydration();
    if (restoreThread.joinable())
        restoreThread.join();
    cancelPendingUpdate();
}

const juce::String OrvalisAudioProcessor::getName() const
{
    return "corvilane";
}

double OrvalisAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool OrvalisAudioProcessor::acceptsMidi() const
{
    return true;
}

bool OrvalisAudioProcessor::producesMidi() const
{
    return false;
}

bool OrvalisAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* OrvalisAudioProcessor::createEditor()
{
    return new OrvalisAudioProcessorEditor(*this);
}

bool OrvalisAudioProcessor::hasEditor() const
{
    return true;
}

int OrvalisAudioProcessor::getNumPrograms()
{
    return 1;
}

int OrvalisAudioProcessor::getCurrentProgram()
{
    return 0;
}

void OrvalisAudioProcessor::setCurrentProgram(int) {}

const juce::String OrvalisAudioProcessor::getProgramName(int)
{
    return {};
}

void OrvalisAudioProcessor::changeProgramName(int, const juce::String&) {}

bool OrvalisAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void OrvalisAudioProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    appendDebugLog("prepareToPlay sampleRate=" + juce::String(sampleRate, 2) +
                   " blockSize=" + juce::String(maximumBlockSize));
    {
        const juce::ScopedLock engineLock(engine.lock);
        engine.prepare(sampleRate, maximumBlockSize);
    }
    syncParametersToEngine();
}

void OrvalisAudioProcessor::releaseResources()
{
    const juce::ScopedLock engineLock(engine.lock);
    engine.resetPlaybackState();
}

void OrvalisAudioProcessor::syncParametersToEngine()
{
    // One short lock per setter, so that a load waiting for the lock is never held up by the whole
    // sequence.
    const auto apply = [this](auto&& setter)
    {
        const juce::ScopedLock engineLock(engine.lock);
        setter();
    };

    const float volume = masterVolumeValue->load();
    apply([&] { engine.setMasterVolume(volume); });
    const int voices = static_cast<int>(std::nearbyint(polyphonyValue->load()));
    apply([&] { engine.setPolyphony(voices); });
    const float transpose = transposeValue->load();
    apply([&] { engine.setTranspose(transpose); });
    const float bendRange = pitchBendRangeValue->load();
    apply([&] { engine.setPitchBendRange(bendRange); });
    const float glideTime = glissandoTimeMsValue->load();
    apply([&] { engine.setGlissandoTimeMs(glideTime); });
    const float sweepOffset = sweepOffsetSemitonesValue->load();
    apply([&] { engine.setSweepOffsetSemitones(sweepOffset); });
    const int glideMode = static_cast<int>(std::nearbyint(glideModeValue->load()));
    apply([&] { engine.setGlideMode(glideMode); });
}

void OrvalisAudioProcessor::setStatusText(const juce::String& text)
{
    appendDebugLog("status: " + text);
    library.storeStatusText(text);
    triggerAsyncUpdate();
}

juce::String OrvalisAudioProcessor::getStatusText() const
{
    return library.getStatusText();
}

void OrvalisAudioProcessor::libraryChanged()
{
    triggerAsyncUpdate();
}

void OrvalisAudioProcessor::handleAsyncUpdate()
{
    sendChangeMessage();
}

bool OrvalisAudioProcessor::selectPreset(int bank, int program)
{
    suspendProcessing(true);
    bool selected = false;
    {
        const juce::ScopedLock engineLock(engine.lock);
        selected = engine.selectBankProgram(bank, program);
    }
    suspendProcessing(false);

    if (selected)
    {
        // A preset chosen on an instrument that was loaded without a library selection (a
        // session restore, say) selects the library that holds that file, if there is one.
        library.selectLibraryOfCurrentSoundFontIfNone();
        setStatusText("Ready: " + getPresetDisplayName(bank, program));
    }
    return selected;
}

juce::String OrvalisAudioProcessor::getPresetDisplayName(int bank, int program) const
{
    return PresetNames::formatPresetDisplayName(engine.getPresets(), bank, program);
}

juce::String OrvalisAudioProcessor::getExpandedPresetDisplayName(const SoundFontEngine::PresetInfo& preset)
{
    return PresetNames::expandPresetName(preset);
}

std::vector<SoundFontEngine::PresetInfo> OrvalisAudioProcessor::getPresetsForBank(int bank) const
{
    std::vector<SoundFontEngine::PresetInfo> inBank;
    for (const auto& preset : engine.getPresets())
        if (preset.bank == bank)
            inBank.push_back(preset);
    return inBank;
}

// The plug-in wrappers create the processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvalisAudioProcessor();
}
