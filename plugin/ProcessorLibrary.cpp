// The processor's library state: storage locations, the catalogue with its state file, and the
// accessors. The rules live in LibraryStateFile, Favorites and AppDataPaths; the processor owns the
// state and the catalogue lock.

#include "editor/PluginEditorShared.h"
#include "plugin/Favorites.h"
#include "plugin/LenientValues.h"
#include "plugin/LibraryStateFile.h"
#include "plugin/LibraryXmlNames.h"
#include "plugin/PluginProcessor.h"
#include "support/AppDataPaths.h"
#include "support/DebugLog.h"

juce::File OrvalisAudioProcessor::getDefaultLibraryStorageDirectory()
{
    return AppDataPaths::getDefaultLibraryStorageDirectory();
}

juce::File OrvalisAudioProcessor::getGlobalLibraryStateFile()
{
    return AppDataPaths::getGlobalLibraryStateFile();
}

juce::File OrvalisAudioProcessor::getLibraryStorageDirectory() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return AppDataPaths::resolveLibraryStorageDirectory(customStoragePath);
}

juce::String OrvalisAudioProcessor::getLibraryStoragePathDisplayText() const
{
    return getLibraryStorageDirectory().getFullPathName();
}

void OrvalisAudioProcessor::setCustomStoragePath(const juce::String& path)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    customStoragePath = path;
}

juce::String OrvalisAudioProcessor::getCustomStoragePath() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return customStoragePath;
}

void OrvalisAudioProcessor::saveGlobalLibraryState()
{
    juce::ValueTree state;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        state = LibraryStateFile::createStateTree(PluginEditorShared::currentTheme.load(),
                                                  freeBundleRecommendationDismissed, libraries, favorites);
    }
    // Written without the lock: the audio thread may be waiting for it behind a preset switch.
    LibraryStateFile::writeStateFile(getGlobalLibraryStateFile(), state);
}

void OrvalisAudioProcessor::serialiseImportedLibraries(juce::ValueTree& tree) const
{
    juce::ValueTree list;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        list = LibraryStateFile::createLibrariesTree(libraries);
    }
    LibraryStateFile::replaceChildOfType(tree, list);
}

void OrvalisAudioProcessor::deserialiseImportedLibraries(const juce::ValueTree& tree)
{
    auto readLibraries =
        LibraryStateFile::readLibraries(tree, AppDataPaths::getIncludedSoundFontDirectories());
    if (!readLibraries.has_value())
        return;

    const juce::ScopedLock scopedLock(catalogueLock);
    libraries = std::move(*readLibraries);
    pruneFavoriteInstrumentsForAvailableLibraries();
    selectedLibraryIndex =
        LibraryStateFile::readSelectedLibraryIndex(tree, static_cast<int>(libraries.size()));
}

void OrvalisAudioProcessor::loadGlobalLibraryState()
{
    const ScopedDebugTimer timer("loadGlobalLibraryState");

    const auto file = LibraryStateFile::findStateFileToRead();
    if (!file.existsAsFile())
        return;

    juce::String error;
    const auto state = LibraryStateFile::readStateFile(file, error);
    if (!state.isValid())
    {
        // The catalogue stays as it is; the next save replaces the unreadable file.
        appendDebugLog("Ignoring library state " + file.getFullPathName() + ": " + error);
        return;
    }

    if (state.hasProperty(LibraryXmlNames::editorTheme))
        PluginEditorShared::currentTheme =
            LenientValues::toInt(state.getProperty(LibraryXmlNames::editorTheme));
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        freeBundleRecommendationDismissed =
            LenientValues::toBool(state.getProperty(LibraryXmlNames::freeBundleRecommendationDismissed));
    }
    deserialiseImportedLibraries(state);
    deserialiseFavoriteInstruments(state);
    syncIncludedLibrariesFromDisk();

    const juce::ScopedLock scopedLock(catalogueLock);
    selectedLibraryIndex = -1;
}

std::vector<ImportedSoundFont> OrvalisAudioProcessor::getLibraries() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return libraries;
}

std::vector<FavoriteInstrument> OrvalisAudioProcessor::getFavorites() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return favorites;
}

int OrvalisAudioProcessor::getSelectedLibraryIndex() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return selectedLibraryIndex;
}

juce::String OrvalisAudioProcessor::getCurrentSoundFontPath() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return currentSoundFontPath;
}

bool OrvalisAudioProcessor::isFreeBundleRecommendationDismissed() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return freeBundleRecommendationDismissed;
}

void OrvalisAudioProcessor::setFreeBundleRecommendationDismissed(bool dismissed)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    freeBundleRecommendationDismissed = dismissed;
}
