#include "plugin/IncludedLibraries.h"

#include <juce_cryptography/juce_cryptography.h>

#include <unordered_map>

namespace IncludedLibraries
{
namespace
{
bool isInstrumentFile(const juce::File& file)
{
    return file.hasFileExtension(".sf2") || file.hasFileExtension(".sfz");
}

struct StringHash
{
    std::size_t operator()(const juce::String& text) const noexcept
    {
        return static_cast<std::size_t>(text.hash());
    }
};

bool describesSameLibrary(const ImportedSoundFont& first, const ImportedSoundFont& second)
{
    return first.identifier == second.identifier && first.displayName == second.displayName &&
           first.storedFilePath == second.storedFilePath &&
           first.isIncludedContent == second.isIncludedContent &&
           first.presets.size() == second.presets.size();
}
} // namespace

juce::String makeIdentifier(const juce::String& fullPath)
{
    const auto key = fullPath.replaceCharacter('\\', '/').toLowerCase();
    return "included-" + juce::SHA256(key.toUTF8()).toHexString().substring(0, 24);
}

juce::Array<juce::File> findCandidateFiles(const juce::Array<juce::File>& folders)
{
    juce::Array<juce::File> candidates;
    for (const auto& folder : folders)
        if (folder.exists())
            candidates.addArray(folder.findChildFiles(juce::File::findFiles, true, "*",
                                                      juce::File::FollowSymlinks::noCycles));
    return candidates;
}

std::vector<ImportedSoundFont> scanIncludedLibraries(const juce::Array<juce::File>& candidates)
{
    std::vector<ImportedSoundFont> included;
    for (const auto& file : candidates)
    {
        if (!file.existsAsFile() || !isInstrumentFile(file))
            continue;

        ImportedSoundFont library;
        library.identifier = makeIdentifier(file.getFullPathName());
        library.displayName = file.getFileNameWithoutExtension();
        library.storedFilePath = file.getFullPathName();
        library.isIncludedContent = true;
        // A failed scan still lists the file: the hydration tries again, and loading it tells the
        // user what is wrong.
        juce::String ignoredError;
        SoundFontEngine::scanSoundFontPresets(file, library.presets, ignoredError);
        included.push_back(std::move(library));
    }
    return included;
}

MergeResult mergeIntoCatalogue(const std::vector<ImportedSoundFont>& current,
                               std::vector<ImportedSoundFont> included)
{
    std::unordered_map<juce::String, const std::vector<SoundFontEngine::PresetInfo>*, StringHash>
        knownPresets;
    for (const auto& library : current)
        if (library.isIncludedContent && !library.presets.empty())
            knownPresets.emplace(library.storedFilePath, &library.presets);

    MergeResult result;
    result.catalogue.reserve(current.size() + included.size());
    for (const auto& library : current)
        if (!library.isIncludedContent)
            result.catalogue.push_back(library);
    for (auto& library : included)
    {
        if (library.presets.empty())
        {
            const auto known = knownPresets.find(library.storedFilePath);
            if (known != knownPresets.end())
                library.presets = *known->second;
        }
        result.catalogue.push_back(std::move(library));
    }

    result.changed = result.catalogue.size() != current.size();
    for (std::size_t index = 0; !result.changed && index < current.size(); ++index)
        result.changed = !describesSameLibrary(result.catalogue[index], current[index]);
    return result;
}
} // namespace IncludedLibraries
