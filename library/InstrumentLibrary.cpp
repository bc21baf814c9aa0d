// The library's own state: storage locations, status text and current path, the catalogue with its
// state file, and the accessors. The rules live in LibraryStateFile, Favorites and AppDataPaths;
// this file owns the state and the catalogue lock.

#include "library/InstrumentLibrary.h"

#include "library/Favorites.h"
#include "library/LenientValues.h"
#include "library/LibraryCatalogue.h"
#include "library/LibraryStateFile.h"
#include "library/LibraryStateWriter.h"
#include "library/LibraryXmlNames.h"
#include "library/SfzStreamingPreference.h"
#include "library/XmlNodeAccess.h"
#include "support/AppDataPaths.h"
#include "support/DebugLog.h"

namespace
{
// One theme for every window of the process: a change in one window shows in all of them.
std::atomic<int> processTheme{0};
} // namespace

InstrumentLibrary::InstrumentLibrary(Host& libraryHost) : host(libraryHost) {}

InstrumentLibrary::~InstrumentLibrary()
{
    stopImports();
    joinHydration();
}

int InstrumentLibrary::getTheme() noexcept
{
    return processTheme.load();
}

void InstrumentLibrary::setTheme(int theme) noexcept
{
    processTheme = theme;
}

juce::File InstrumentLibrary::getDefaultLibraryStorageDirectory()
{
    return AppDataPaths::getDefaultLibraryStorageDirectory();
}

juce::File InstrumentLibrary::getGlobalLibraryStateFile()
{
    return AppDataPaths::getGlobalLibraryStateFile();
}

juce::File InstrumentLibrary::getLibraryStorageDirectory() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return AppDataPaths::resolveLibraryStorageDirectory(customStoragePath);
}

void InstrumentLibrary::setCustomStoragePath(const juce::String& path)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    customStoragePath = path;
}

juce::String InstrumentLibrary::getCustomStoragePath() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return customStoragePath;
}

void InstrumentLibrary::storeStatusText(const juce::String& text)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    statusText = text;
}

juce::String InstrumentLibrary::getStatusText() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return statusText;
}

juce::String InstrumentLibrary::getCurrentSoundFontPath() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return currentSoundFontPath;
}

bool InstrumentLibrary::setCurrentSoundFontPath(const juce::String& path)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    if (currentSoundFontPath == path)
        return false;
    currentSoundFontPath = path;
    return true;
}

void InstrumentLibrary::setCurrentSoundFontPathAndSelectItsLibrary(const juce::String& path)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    currentSoundFontPath = path;
    if (selectedLibraryIndex < 0)
        selectedLibraryIndex = LibraryCatalogue::findLibraryIndexByStoredPath(libraries, path);
}

void InstrumentLibrary::selectLibraryOfCurrentSoundFontIfNone()
{
    const juce::ScopedLock scopedLock(catalogueLock);
    if (selectedLibraryIndex < 0)
        selectedLibraryIndex =
            LibraryCatalogue::findLibraryIndexByStoredPath(libraries, currentSoundFontPath);
}

void InstrumentLibrary::clearCurrentSoundFont()
{
    const juce::ScopedLock scopedLock(catalogueLock);
    currentSoundFontPath = {};
    selectedLibraryIndex = -1;
}

SharedPresetList InstrumentLibrary::findCachedPresets(const juce::String& path) const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    for (const auto& entry : libraries)
        if (entry.storedFilePath == path && !entry.presets.empty())
            return entry.presets;
    return {};
}

void InstrumentLibrary::saveGlobalLibraryState()
{
    // The lock is held only for the copy (cheap: the strings and preset lists are shared); writing
    // the file happens without it, so the editor and preset switches never wait for the disk. The
    // text is streamed into the file as it is made, with no document built in between.
    std::vector<ImportedSoundFont> librariesToSave;
    std::vector<FavoriteInstrument> favoritesToSave;
    bool dismissed = false;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        librariesToSave = libraries;
        favoritesToSave = favorites;
        dismissed = freeBundleRecommendationDismissed;
    }
    const int theme = getTheme();
    LibraryStateFile::writeStateFile(getGlobalLibraryStateFile(),
                                     [&](juce::OutputStream& stream)
                                     {
                                         return LibraryStateWriter::writeState(
                                             stream, theme, dismissed, librariesToSave, favoritesToSave,
                                             SfzStreamingPreferences::get());
                                     });
}

void InstrumentLibrary::serialiseImportedLibraries(juce::ValueTree& tree) const
{
    std::vector<ImportedSoundFont> librariesToSave;
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        librariesToSave = libraries;
    }
    LibraryStateFile::replaceChildOfType(tree, LibraryStateFile::createLibrariesTree(librariesToSave));
}

void InstrumentLibrary::deserialiseImportedLibraries(const juce::ValueTree& tree)
{
    auto readLibraries =
        LibraryStateFile::readLibraries(tree, AppDataPaths::getIncludedSoundFontDirectories());
    if (!readLibraries.has_value())
        return;
    const int selected =
        LibraryStateFile::readSelectedLibraryIndex(tree, static_cast<int>(readLibraries->size()));
    replaceCatalogue(std::move(*readLibraries), selected);
}

void InstrumentLibrary::replaceCatalogue(std::vector<ImportedSoundFont> newLibraries,
                                         int newSelectedLibraryIndex)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    libraries = std::move(newLibraries);
    pruneFavoriteInstrumentsForAvailableLibraries();
    selectedLibraryIndex = newSelectedLibraryIndex;
}

void InstrumentLibrary::loadGlobalLibraryState()
{
    const ScopedDebugTimer timer("loadGlobalLibraryState");

    const auto file = LibraryStateFile::findStateFileToRead();
    if (!file.existsAsFile())
        return;

    // The parsed document is read in place, straight into the catalogue: with a large catalogue,
    // building a tree of elements (or a value tree) first took longer than the parse itself.
    juce::String error;
    const auto document = LibraryStateFile::readStateDocument(file, error);
    if (document == nullptr)
    {
        // The catalogue stays as it is; the next save replaces the unreadable file.
        appendDebugLog("Ignoring library state " + file.getFullPathName() + ": " + error);
        return;
    }
    const auto state = document->getRoot();

    const auto theme = XmlNodeAccess::attribute(state, LibraryXmlNames::editorTheme);
    if (!theme.isVoid())
        setTheme(LenientValues::toInt(theme));
    SfzStreamingPreferences::readFrom(state);
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        freeBundleRecommendationDismissed = LenientValues::toBool(
            XmlNodeAccess::attribute(state, LibraryXmlNames::freeBundleRecommendationDismissed));
    }
    if (auto readLibraries =
            LibraryStateFile::readLibraries(state, AppDataPaths::getIncludedSoundFontDirectories()))
    {
        const int selected =
            LibraryStateFile::readSelectedLibraryIndex(state, static_cast<int>(readLibraries->size()));
        replaceCatalogue(std::move(*readLibraries), selected);
    }
    if (auto readFavorites = Favorites::readFavorites(state))
        replaceFavorites(std::move(*readFavorites));
    syncIncludedLibrariesFromDisk();

    const juce::ScopedLock scopedLock(catalogueLock);
    selectedLibraryIndex = -1;
}

std::vector<ImportedSoundFont> InstrumentLibrary::getLibraries() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return libraries;
}

std::vector<FavoriteInstrument> InstrumentLibrary::getFavorites() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return favorites;
}

int InstrumentLibrary::getSelectedLibraryIndex() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return selectedLibraryIndex;
}

int InstrumentLibrary::getLibraryCount() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return static_cast<int>(libraries.size());
}

bool InstrumentLibrary::isValidLibraryIndex(int libraryIndex) const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return LibraryCatalogue::isValidLibraryIndex(libraries, libraryIndex);
}

bool InstrumentLibrary::isFreeBundleRecommendationDismissed() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return freeBundleRecommendationDismissed;
}

void InstrumentLibrary::setFreeBundleRecommendationDismissed(bool dismissed)
{
    const juce::ScopedLock scopedLock(catalogueLock);
    freeBundleRecommendationDismissed = dismissed;
}

InstrumentLibrary::Snapshot InstrumentLibrary::getSnapshot() const
{
    Snapshot snapshot;
    const juce::ScopedLock scopedLock(catalogueLock);
    snapshot.currentSoundFontPath = currentSoundFontPath;
    snapshot.statusText = statusText;
    snapshot.selectedLibraryIndex = selectedLibraryIndex;
    snapshot.includedLibraryCount = LibraryCatalogue::countIncludedLibraries(libraries);
    snapshot.importedLibraryCount = static_cast<int>(libraries.size()) - snapshot.includedLibraryCount;
    snapshot.showFreeBundleRecommendation = snapshot.includedLibraryCount > 0 &&
                                            snapshot.importedLibraryCount == 0 &&
                                            !freeBundleRecommendationDismissed;
    snapshot.libraries = libraries;
    snapshot.favorites = favorites;
    return snapshot;
}

InstrumentLibrary::SessionSelection InstrumentLibrary::getSessionSelection() const
{
    const juce::ScopedLock scopedLock(catalogueLock);
    return {currentSoundFontPath, selectedLibraryIndex, customStoragePath};
}

void InstrumentLibrary::selectImportedLibrary(int libraryIndex)
{
    {
        const juce::ScopedLock scopedLock(catalogueLock);
        if (libraryIndex != -1 && !LibraryCatalogue::isValidLibraryIndex(libraries, libraryIndex))
            return;
        selectedLibraryIndex = libraryIndex;
    }
    saveGlobalLibraryState();
    host.libraryChanged();
}
