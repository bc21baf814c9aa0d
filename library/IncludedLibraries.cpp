#include "library/IncludedLibraries.h"

#include "engine/InstrumentFileTypes.h"
#include "library/LibraryCatalogue.h"

#include <juce_cryptography/juce_cryptography.h>

#include <unordered_map>

namespace IncludedLibraries
{
namespace
{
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
        if (!file.existsAsFile() || !InstrumentFileTypes::isInstrument(file))
            continue;

        ImportedSoundFont library;
        library.identifier = makeIdentifier(file.getFullPathName());
        library.displayName = file.getFileNameWithoutExtension();
        library.storedFilePath = file.getFullPathName();
        library.isIncludedContent = true;
        // A failed scan still lists the file: the hydration tries again, and loading it tells the
        // user what is wrong.
        juce::String ignoredError;
        std::vector<SoundFontEngine::PresetInfo> presets;
        SoundFontEngine::scanSoundFontPresets(file, presets, ignoredError);
        library.presets = std::move(presets);
        included.push_back(std::move(library));
    }
    return included;
}

MergeResult mergeIntoCatalogue(std::vector<ImportedSoundFont> current,
                               std::vector<ImportedSoundFont> included)
{
    // What decides "changed", taken before the entries move into the new catalogue.
    struct Summary
    {
        juce::String identifier, displayName, storedFilePath;
        bool isIncludedContent;
        std::size_t presetCount;
    };
    std::vector<Summary> before;
    before.reserve(current.size());
    std::unordered_map<juce::String, SharedPresetList, LibraryCatalogue::StringHash> knownPresets;
    for (auto& library : current)
    {
        before.push_back({library.identifier, library.displayName, library.storedFilePath,
                          library.isIncludedContent, library.presets.size()});
        if (library.isIncludedContent && !library.presets.empty())
            knownPresets.emplace(library.storedFilePath, std::move(library.presets));
    }

    MergeResult result;
    result.catalogue.reserve(current.size() + included.size());
    for (auto& library : current)
        if (!library.isIncludedContent)
            result.catalogue.push_back(std::move(library));
    for (auto& library : included)
    {
        if (library.presets.empty())
        {
            const auto known = knownPresets.find(library.storedFilePath);
            if (known != knownPresets.end())
                library.presets = known->second;
        }
        result.catalogue.push_back(std::move(library));
    }

    result.changed = result.catalogue.size() != before.size();
    for (std::size_t index = 0; !result.changed && index < before.size(); ++index)
    {
        const auto& now = result.catalogue[index];
        const auto& was = before[index];
        result.changed = now.identifier != was.identifier || now.displayName != was.displayName ||
                         now.storedFilePath != was.storedFilePath ||
                         now.isIncludedContent != was.isIncludedContent ||
                         now.presets.size() != was.presetCount;
    }
    return result;
}
} // namespace IncludedLibraries
