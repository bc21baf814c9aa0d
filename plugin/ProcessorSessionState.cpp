// The session state the host keeps inside its project: parameters, the instrument with its bank
// and program, the library selection, the storage folder, and a copy of libraries and favourites.

#include "plugin/PluginProcessor.h"

#include "plugin/SessionStateBlob.h"
#include "support/DebugLog.h"

namespace
{
const juce::Identifier sf2PathAttribute{"sf2Path"};
const juce::Identifier selectedBankAttribute{"selectedBank"};
const juce::Identifier selectedProgramAttribute{"selectedProgram"};
const juce::Identifier selectedLibraryIndexAttribute{"selectedLibraryIndex"};
const juce::Identifier customStoragePathAttribute{"customStoragePath"};
} // namespace

void OrvalisAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    int bank = 0;
    int program = 0;
    {
        const juce::ScopedLock engineLock(engine.lock);
        bank = engine.getCurrentBank();
        program = engine.getCurrentProgram();
    }
    const auto selection = library.getSessionSelection();
    // A tree that came from an earlier restore already holds these attributes; setting them keeps
    // their places, so the order on disk stays stable.
    state.setProperty(sf2PathAttribute, selection.currentSoundFontPath, nullptr);
    state.setProperty(selectedBankAttribute, bank, nullptr);
    state.setProperty(selectedProgramAttribute, program, nullptr);
    state.setProperty(selectedLibraryIndexAttribute, selection.selectedLibraryIndex, nullptr);
    state.setProperty(customStoragePathAttribute, selection.customStoragePath, nullptr);
    library.serialiseImportedLibraries(state);
    library.serialiseFavoriteInstruments(state);

    if (const auto document = state.createXml())
        SessionStateBlob::write(*document, destData);
}

void OrvalisAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    ScopedDebugTimer timer("setStateInformation size=" + juce::String(sizeInBytes));

    const auto document = SessionStateBlob::read(data, sizeInBytes);
    if (document == nullptr)
        return;

    const auto state = juce::ValueTree::fromXml(*document);
    if (state.isValid())
        parameters.replaceState(state);

    library.deserialiseImportedLibraries(state);
    library.deserialiseFavoriteInstruments(state);
    library.syncIncludedLibrariesFromDisk();
    library.startBackgroundLibraryHydration();

    const auto path = state.getProperty(sf2PathAttribute).toString();
    const int bank = state.getProperty(selectedBankAttribute, 0);
    const int program = state.getProperty(selectedProgramAttribute, 0);
    library.setCustomStoragePath(state.getProperty(customStoragePathAttribute).toString());

    const int libraryCount = library.getLibraryCount();
    appendDebugLog("Restored state path=" + path + " bank=" + juce::String(bank) +
                   " program=" + juce::String(program) + " libraries=" + juce::String(libraryCount));

    library.setCurrentSoundFontPathAndSelectItsLibrary(path);

    requestRestoreOrUnload(path, bank, program);
}
