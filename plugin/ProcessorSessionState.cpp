// The session state the host keeps inside its project: parameters, the instrument with its bank
// and program, the library selection, the storage folder, and a copy of libraries and favourites.

#include "plugin/PluginProcessor.h"

#include "library/LibraryCatalogue.h"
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
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        int bank = 0;
        int program = 0;
        {
            const juce::ScopedLock engineLock(engine.lock);
            bank = engine.getCurrentBank();
            program = engine.getCurrentProgram();
        }
        // A tree that came from an earlier restore already holds these attributes; setting them
        // keeps their places, so the order on disk stays stable.
        state.setProperty(sf2PathAttribute, currentSoundFontPath, nullptr);
        state.setProperty(selectedBankAttribute, bank, nullptr);
        state.setProperty(selectedProgramAttribute, program, nullptr);
        state.setProperty(selectedLibraryIndexAttribute, selectedLibraryIndex, nullptr);
        state.setProperty(customStoragePathAttribute, customStoragePath, nullptr);
    }
    serialiseImportedLibraries(state);
    serialiseFavoriteInstruments(state);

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

    deserialiseImportedLibraries(state);
    deserialiseFavoriteInstruments(state);
    syncIncludedLibrariesFromDisk();
    startBackgroundLibraryHydration();

    const auto path = state.getProperty(sf2PathAttribute).toString();
    const int bank = state.getProperty(selectedBankAttribute, 0);
    const int program = state.getProperty(selectedProgramAttribute, 0);
    setCustomStoragePath(state.getProperty(customStoragePathAttribute).toString());

    int libraryCount = 0;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        libraryCount = static_cast<int>(libraries.size());
    }
    appendDebugLog("Restored state path=" + path + " bank=" + juce::String(bank) +
                   " program=" + juce::String(program) + " libraries=" + juce::String(libraryCount));

    {
        const juce::ScopedLock scopedLock(catalogueLock);
        currentSoundFontPath = path;
        if (selectedLibraryIndex < 0)
            selectedLibraryIndex = LibraryCatalogue::findLibraryIndexByStoredPath(libraries, path);
    }

    requestRestoreOrUnload(path, bank, program);
}
