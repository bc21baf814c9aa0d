#include "plugin/LibraryStateFile.h"

#include "plugin/Favorites.h"
#include "plugin/LenientValues.h"
#include "plugin/LibraryXmlNames.h"
#include "support/AppDataPaths.h"

namespace LibraryStateFile
{
namespace
{
// A catalogue of thousands of libraries with full preset lists stays far below this; anything
// larger is not ours and is not worth reading into memory.
constexpr juce::int64 maximumStateFileBytes = 256 * 1024 * 1024;

juce::ValueTree createPresetListTree(const std::vector<SoundFontEngine::PresetInfo>& presets)
{
    juce::ValueTree list(LibraryXmlNames::presetList);
    for (const auto& preset : presets)
    {
        juce::ValueTree element(LibraryXmlNames::preset);
        element.setProperty(LibraryXmlNames::selectedBank, preset.bank, nullptr);
        element.setProperty(LibraryXmlNames::selectedProgram, preset.program, nullptr);
        element.setProperty(LibraryXmlNames::presetIndex, preset.presetIndex, nullptr);
        element.setProperty(LibraryXmlNames::presetName, preset.name, nullptr);
        list.appendChild(element, nullptr);
    }
    return list;
}

std::vector<SoundFontEngine::PresetInfo> readPresetList(const juce::ValueTree& library)
{
    std::vector<SoundFontEngine::PresetInfo> presets;
    const auto list = library.getChildWithName(LibraryXmlNames::presetList);
    if (!list.isValid())
        return presets;

    presets.reserve(static_cast<std::size_t>(list.getNumChildren()));
    for (const auto& element : list)
    {
        SoundFontEngine::PresetInfo preset;
        preset.bank = LenientValues::toInt(element.getProperty(LibraryXmlNames::selectedBank));
        preset.program = LenientValues::toInt(element.getProperty(LibraryXmlNames::selectedProgram));
        preset.presetIndex = LenientValues::toInt(element.getProperty(LibraryXmlNames::presetIndex));
        preset.name = element.getProperty(LibraryXmlNames::presetName).toString();
        presets.push_back(std::move(preset));
    }
    return presets;
}

// Files written before the flag existed: a library is included when it lives in an included
// sounds folder.
bool liesInIncludedFolder(const juce::String& storedFilePath, const juce::Array<juce::File>& includedFolders)
{
    if (!juce::File::isAbsolutePath(storedFilePath))
        return false;
    const juce::File file(storedFilePath);
    for (const auto& folder : includedFolders)
        if (file.isAChildOf(folder))
            return true;
    return false;
}
} // namespace

juce::ValueTree createLibrariesTree(const std::vector<ImportedSoundFont>& libraries)
{
    juce::ValueTree list(LibraryXmlNames::importedLibraries);
    for (const auto& library : libraries)
    {
        juce::ValueTree element(LibraryXmlNames::importedLibrary);
        element.setProperty(LibraryXmlNames::identifier, library.identifier, nullptr);
        element.setProperty(LibraryXmlNames::displayName, library.displayName, nullptr);
        element.setProperty(LibraryXmlNames::storedFilePath, library.storedFilePath, nullptr);
        element.setProperty(LibraryXmlNames::isIncludedContent, library.isIncludedContent, nullptr);
        element.appendChild(createPresetListTree(library.presets), nullptr);
        list.appendChild(element, nullptr);
    }
    return list;
}

std::optional<std::vector<ImportedSoundFont>> readLibraries(const juce::ValueTree& tree,
                                                            const juce::Array<juce::File>& includedFolders)
{
    const auto list = tree.getChildWithName(LibraryXmlNames::importedLibraries);
    if (!list.isValid())
        return std::nullopt;

    std::vector<ImportedSoundFont> libraries;
    libraries.reserve(static_cast<std::size_t>(list.getNumChildren()));
    // The element type of each child is not checked, and no entry is dropped: a library whose file
    // has gone is reported when the user tries to load it.
    for (const auto& element : list)
    {
        ImportedSoundFont library;
        library.identifier = element.getProperty(LibraryXmlNames::identifier).toString();
        library.displayName = element.getProperty(LibraryXmlNames::displayName).toString();
        library.storedFilePath = element.getProperty(LibraryXmlNames::storedFilePath).toString();
        if (element.hasProperty(LibraryXmlNames::isIncludedContent))
            library.isIncludedContent =
                LenientValues::toBool(element.getProperty(LibraryXmlNames::isIncludedContent));
        else
            library.isIncludedContent = liesInIncludedFolder(library.storedFilePath, includedFolders);
        library.presets = readPresetList(element);
        libraries.push_back(std::move(library));
    }
    return libraries;
}

int readSelectedLibraryIndex(const juce::ValueTree& tree, int libraryCount)
{
    const int index = LenientValues::toInt(tree.getProperty(LibraryXmlNames::selectedLibraryIndex), -1);
    return index >= 0 && index < libraryCount ? index : -1;
}

void replaceChildOfType(juce::ValueTree& tree, const juce::ValueTree& newChild)
{
    for (int index = tree.getNumChildren(); --index >= 0;)
        if (tree.getChild(index).hasType(newChild.getType()))
            tree.removeChild(index, nullptr);
    tree.appendChild(newChild, nullptr);
}

juce::ValueTree createStateTree(int editorTheme, bool freeBundleRecommendationDismissed,
                                const std::vector<ImportedSoundFont>& libraries,
                                const std::vector<FavoriteInstrument>& favorites)
{
    juce::ValueTree state(LibraryXmlNames::stateRoot);
    state.setProperty(LibraryXmlNames::editorTheme, editorTheme, nullptr);
    state.setProperty(LibraryXmlNames::freeBundleRecommendationDismissed, freeBundleRecommendationDismissed,
                      nullptr);
    state.appendChild(createLibrariesTree(libraries), nullptr);
    state.appendChild(Favorites::createFavoritesTree(favorites), nullptr);
    return state;
}

juce::String createStateText(const juce::ValueTree& state)
{
    const auto xml = state.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::File findStateFileToRead()
{
    const auto preferred = AppDataPaths::getGlobalLibraryStateFile();
    if (preferred.existsAsFile())
        return preferred;
    for (const auto& folder : AppDataPaths::getUserProductDataDirectories(AppDataPaths::productFolderName))
    {
        const auto candidate = folder.getChildFile(preferred.getFileName());
        if (candidate.existsAsFile())
            return candidate;
    }
    return preferred;
}

juce::ValueTree parseStateText(const juce::String& text, juce::String& errorOut)
{
    errorOut.clear();
    if (text.containsIgnoreCase("<!DOCTYPE"))
    {
        errorOut = "The library state file declares a document type, which it never does.";
        return {};
    }

    juce::XmlDocument document(text);
    const auto root = document.getDocumentElement();
    if (root == nullptr)
    {
        errorOut = "The library state file is not valid XML (" + document.getLastParseError() + ").";
        return {};
    }

    auto tree = juce::ValueTree::fromXml(*root);
    if (!tree.isValid())
        errorOut = "The library state file holds no usable state.";
    return tree;
}

juce::ValueTree readStateFile(const juce::File& file, juce::String& errorOut)
{
    if (file.getSize() > maximumStateFileBytes)
    {
        errorOut = "The library state file is too large to be a library state.";
        return {};
    }
    return parseStateText(file.loadFileAsString(), errorOut);
}

bool writeStateFile(const juce::File& file, const juce::ValueTree& state)
{
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;
    const auto text = createStateText(state);
    if (text.isEmpty())
        return false;

    // A hidden temporary file beside the target, renamed over it only once every byte is written:
    // a full disk or a crash leaves the previous file whole.
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (!stream.openedOk() || !stream.write(text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace LibraryStateFile
