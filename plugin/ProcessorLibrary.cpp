// The processor's library state: storage locations, the catalogue with its state file, and the
// accessors. The rules live in LibraryStateFile, Favorites and AppDataPaths; the processor owns the
// state and the catalogue lock.

#include "editor/PluginEditorShared.h"
#include "library/Favorites.h"
#include "library/LenientValues.h"
#include "library/LibraryStateFile.h"
#include "library/LibraryXmlNames.h"
#include "library/XmlNodeAccess.h"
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
    // The lock is held only for the copy (cheap: the strings are shared); building the document and
    // writing the file happen without it, so the editor and preset switches never wait for the disk.
    std::vector<ImportedSoundFont> librariesToSave;
    std::vector<FavoriteInstrument> favoritesToSave;
    bool dismissed = false;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        librariesToSave = libraries;
        favoritesToSave = favorites;
        dismissed = freeBundleRecommendationDismissed;
    }
    const auto state = LibraryStateFile::createStateXml(PluginEditorShared::currentTheme.load(), dismissed,
                                                        librariesToSave, favoritesToSave);
    LibraryStateFile::writeStateFile(getGlobalLibraryStateFile(), *state);
}

void OrvalisAudioProcessor::serialiseImportedLibraries(juce::ValueTree& tree) const
{
    std::vector<ImportedSoundFont> librariesToSave;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        librariesToSave = libraries;
    }
    LibraryStateFile::replaceChildOfType(tree, LibraryStateFile::createLibrariesTree(librariesToSave));
}

void OrvalisAudioProcessor::deserialiseImportedLibraries(const juce::ValueTree& tree)
{
    auto readLibraries =
        LibraryStateFile::readLibraries(tree, AppDataPaths::getIncludedSoundFontDirectories());
    if (!readLibraries.has_value())
        return;
    const int selected =
        LibraryStateFile::readSelectedLibraryIndex(tree, static_cast<int>(readLibraries->size()));
    replaceCatalogue(std::move(*readLibraries), selected);
}

void OrvalisAudioProcessor::replaceCatalogue(std::vector<ImportedSoundFont> newLibraries,
                                             int newSelectedLibraryIndex)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    libraries = std::move(newLibraries);
    pruneFavoriteInstrumentsForAvailableLibraries();
    selectedLibraryIndex = newSelectedLibraryIndex;
}

void OrvalisAudioProcessor::loadGlobalLibraryState()
{
    const ScopedDebugTimer timer("loadGlobalLibraryState");

    const auto file = LibraryStateFile::findStateFileToRead();
    if (!file.existsAsFile())
        return;

    // Read as XML elements rather than a value tree: large catalogues read twice as fast.
    juce::String error;
    const auto state = LibraryStateFile::readStateFile(file, error);
    if (state == nullptr)
    {
        // The catalogue stays as it is; the next save replaces the unreadable file.
        appendDebugLog("Ignoring library state " + file.getFullPathName() + ": " + error);
        return;
    }

    const auto theme = XmlNodeAccess::attribute(*state, LibraryXmlNames::editorTheme);
    if (!theme.isVoid())
        PluginEditorShared::currentTheme = LenientValues::toInt(theme);
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        freeBundleRecommendationDismissed = LenientValues::toBool(
            XmlNodeAccess::attribute(*state, LibraryXmlNames::freeBundleRecommendationDismissed));
    }
    if (auto readLibraries =
            LibraryStateFile::readLibraries(*state, AppDataPaths::getIncludedSoundFontDirectories()))
    {
        const int selected =
            LibraryStateFile::readSelectedLibraryIndex(*state, static_cast<int>(readLibraries->size()));
        replaceCatalogue(std::move(*readLibraries), selected);
    }
    if (auto readFavorites = Favorites::readFavorites(*state))
        replaceFavorites(std::move(*readFavorites));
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
