#include "library/LibraryCatalogue.h"

#include <algorithm>

namespace LibraryCatalogue
{
bool isValidLibraryIndex(const std::vector<ImportedSoundFont>& libraries, int libraryIndex) noexcept
{
    return libraryIndex >= 0 && static_cast<std::size_t>(libraryIndex) < libraries.size();
}

int findLibraryIndexByStoredPath(const std::vector<ImportedSoundFont>& libraries, const juce::String& path)
{
    for (std::size_t index = 0; index < libraries.size(); ++index)
        if (libraries[index].storedFilePath == path)
            return static_cast<int>(index);
    return -1;
}

int findLibraryIndexByIdentifier(const std::vector<ImportedSoundFont>& libraries,
                                 const juce::String& identifier)
{
    for (std::size_t index = 0; index < libraries.size(); ++index)
        if (libraries[index].identifier == identifier)
            return static_cast<int>(index);
    return -1;
}

int countIncludedLibraries(const std::vector<ImportedSoundFont>& libraries) noexcept
{
    return static_cast<int>(std::count_if(libraries.begin(), libraries.end(),
                                          [](const ImportedSoundFont& library)
                                          { return library.isIncludedContent; }));
}

juce::String missingFromStorageMessage(const ImportedSoundFont& entry)
{
    return "The imported instrument is missing from local storage: " + entry.displayName;
}
} // namespace LibraryCatalogue
