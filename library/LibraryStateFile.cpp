#include "library/LibraryStateFile.h"

#include "library/Favorites.h"
#include "library/LenientValues.h"
#include "library/LibraryXmlNames.h"
#include "library/XmlNodeAccess.h"
#include "support/AppDataPaths.h"
#include "support/UntrustedXml.h"

#include <cstring>

namespace LibraryStateFile
{
namespace
{
// A catalogue of thousands of libraries with full preset lists stays far below this; anything
// larger is not ours and is not worth reading into memory.
constexpr juce::int64 maximumStateFileBytes = 256 * 1024 * 1024;

const char* const notStateXmlMessage =
    "The library state file is not well-formed XML of the kind this plug-in writes.";

// A file edited by hand may start with a byte order mark.
void skipByteOrderMark(const char*& utf8Bytes, std::size_t& numBytes)
{
    if (numBytes >= 3 && std::memcmp(utf8Bytes, "\xEF\xBB\xBF", 3) == 0)
    {
        utf8Bytes += 3;
        numBytes -= 3;
    }
}

std::unique_ptr<juce::XmlElement> parseStateBytes(const char* utf8Bytes, std::size_t numBytes,
                                                  juce::String& errorOut)
{
    errorOut.clear();
    skipByteOrderMark(utf8Bytes, numBytes);
    auto root = UntrustedXml::parse(utf8Bytes, numBytes);
    if (root == nullptr)
        errorOut = notStateXmlMessage;
    return root;
}

bool loadStateBytes(const juce::File& file, juce::MemoryBlock& bytes, juce::String& errorOut)
{
    errorOut.clear();
    if (file.getSize() > maximumStateFileBytes)
    {
        errorOut = "The library state file is too large to be a library state.";
        return false;
    }
    if (!file.loadFileAsData(bytes))
    {
        errorOut = "The library state file could not be read.";
        return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> createPresetListXml(const std::vector<SoundFontEngine::PresetInfo>& presets)
{
    auto list = std::make_unique<juce::XmlElement>(LibraryXmlNames::presetList);
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.reserve(presets.size());
    for (const auto& preset : presets)
    {
        auto element = std::make_unique<juce::XmlElement>(LibraryXmlNames::preset);
        element->setAttribute(LibraryXmlNames::selectedBank, preset.bank);
        element->setAttribute(LibraryXmlNames::selectedProgram, preset.program);
        element->setAttribute(LibraryXmlNames::presetIndex, preset.presetIndex);
        element->setAttribute(LibraryXmlNames::presetName, preset.name);
        elements.push_back(std::move(element));
    }
    XmlNodeAccess::appendChildrenInOrder(*list, std::move(elements));
    return list;
}

template <typename Node> std::vector<SoundFontEngine::PresetInfo> readPresetList(const Node& library)
{
    std::vector<SoundFontEngine::PresetInfo> presets;
    XmlNodeAccess::withFirstChildOfType(
        library, LibraryXmlNames::presetList,
        [&presets](const auto& list)
        {
            XmlNodeAccess::forEachChild(
                list,
                [&presets](const auto& element)
                {
                    using XmlNodeAccess::integer;
                    SoundFontEngine::PresetInfo preset;
                    preset.bank = integer(element, LibraryXmlNames::selectedBank);
                    preset.program = integer(element, LibraryXmlNames::selectedProgram);
                    preset.presetIndex = integer(element, LibraryXmlNames::presetIndex);
                    preset.name = XmlNodeAccess::text(element, LibraryXmlNames::presetName);
                    presets.push_back(std::move(preset));
                });
        });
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

template <typename Node>
std::optional<std::vector<ImportedSoundFont>>
readLibrariesFrom(const Node& root, const juce::Array<juce::File>& includedFolders)
{
    std::optional<std::vector<ImportedSoundFont>> result;
    XmlNodeAccess::withFirstChildOfType(
        root, LibraryXmlNames::importedLibraries,
        [&](const auto& list)
        {
            auto& libraries = result.emplace();
            libraries.reserve(static_cast<std::size_t>(XmlNodeAccess::countChildren(list)));
            // The element type of each child is not checked, and no entry is dropped: a library
            // whose file has gone is reported when the user tries to load it.
            XmlNodeAccess::forEachChild(
                list,
                [&](const auto& element)
                {
                    using XmlNodeAccess::text;
                    ImportedSoundFont library;
                    library.identifier = text(element, LibraryXmlNames::identifier);
                    library.displayName = text(element, LibraryXmlNames::displayName);
                    library.storedFilePath = text(element, LibraryXmlNames::storedFilePath);
                    const auto included =
                        XmlNodeAccess::attribute(element, LibraryXmlNames::isIncludedContent);
                    library.isIncludedContent =
                        included.isVoid() ? liesInIncludedFolder(library.storedFilePath, includedFolders)
                                          : LenientValues::toBool(included);
                    library.presets = readPresetList(element);
                    libraries.push_back(std::move(library));
                });
        });
    return result;
}

template <typename Node> int readSelectedLibraryIndexFrom(const Node& root, int libraryCount)
{
    const int index = XmlNodeAccess::integer(root, LibraryXmlNames::selectedLibraryIndex, -1);
    return index >= 0 && index < libraryCount ? index : -1;
}
} // namespace

std::unique_ptr<juce::XmlElement> createLibrariesXml(const std::vector<ImportedSoundFont>& libraries)
{
    auto list = std::make_unique<juce::XmlElement>(LibraryXmlNames::importedLibraries);
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.reserve(libraries.size());
    for (const auto& library : libraries)
    {
        auto element = std::make_unique<juce::XmlElement>(LibraryXmlNames::importedLibrary);
        element->setAttribute(LibraryXmlNames::identifier, library.identifier);
        element->setAttribute(LibraryXmlNames::displayName, library.displayName);
        element->setAttribute(LibraryXmlNames::storedFilePath, library.storedFilePath);
        element->setAttribute(LibraryXmlNames::isIncludedContent, library.isIncludedContent ? 1 : 0);
        element->addChildElement(createPresetListXml(library.presets).release());
        elements.push_back(std::move(element));
    }
    XmlNodeAccess::appendChildrenInOrder(*list, std::move(elements));
    return list;
}

juce::ValueTree createLibrariesTree(const std::vector<ImportedSoundFont>& libraries)
{
    return juce::ValueTree::fromXml(*createLibrariesXml(libraries));
}

std::optional<std::vector<ImportedSoundFont>> readLibraries(const juce::ValueTree& tree,
                                                            const juce::Array<juce::File>& includedFolders)
{
    return readLibrariesFrom(tree, includedFolders);
}

std::optional<std::vector<ImportedSoundFont>> readLibraries(const juce::XmlElement& root,
                                                            const juce::Array<juce::File>& includedFolders)
{
    return readLibrariesFrom(root, includedFolders);
}

std::optional<std::vector<ImportedSoundFont>> readLibraries(const UntrustedXml::Node& root,
                                                            const juce::Array<juce::File>& includedFolders)
{
    return readLibrariesFrom(root, includedFolders);
}

int readSelectedLibraryIndex(const UntrustedXml::Node& root, int libraryCount)
{
    return readSelectedLibraryIndexFrom(root, libraryCount);
}

int readSelectedLibraryIndex(const juce::ValueTree& tree, int libraryCount)
{
    return readSelectedLibraryIndexFrom(tree, libraryCount);
}

int readSelectedLibraryIndex(const juce::XmlElement& root, int libraryCount)
{
    return readSelectedLibraryIndexFrom(root, libraryCount);
}

void replaceChildOfType(juce::ValueTree& tree, const juce::ValueTree& newChild)
{
    for (int index = tree.getNumChildren(); --index >= 0;)
        if (tree.getChild(index).hasType(newChild.getType()))
            tree.removeChild(index, nullptr);
    tree.appendChild(newChild, nullptr);
}

std::unique_ptr<juce::XmlElement> createStateXml(int editorTheme, bool freeBundleRecommendationDismissed,
                                                 const std::vector<ImportedSoundFont>& libraries,
                                                 const std::vector<FavoriteInstrument>& favorites)
{
    auto state = std::make_unique<juce::XmlElement>(LibraryXmlNames::stateRoot);
    state->setAttribute(LibraryXmlNames::editorTheme, editorTheme);
    state->setAttribute(LibraryXmlNames::freeBundleRecommendationDismissed,
                        freeBundleRecommendationDismissed ? 1 : 0);
    state->addChildElement(createLibrariesXml(libraries).release());
    state->addChildElement(Favorites::createFavoritesXml(favorites).release());
    return state;
}

juce::String createStateText(const juce::XmlElement& state)
{
    return state.toString();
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

std::unique_ptr<juce::XmlElement> parseStateText(const juce::String& text, juce::String& errorOut)
{
    // A string holds no zero byte, so its length in bytes is the distance to the terminating one.
    const auto* utf8Bytes = text.toRawUTF8();
    return parseStateBytes(utf8Bytes, std::strlen(utf8Bytes), errorOut);
}

std::unique_ptr<juce::XmlElement> readStateFile(const juce::File& file, juce::String& errorOut)
{
    juce::MemoryBlock bytes;
    if (!loadStateBytes(file, bytes, errorOut))
        return {};
    return parseStateBytes(static_cast<const char*>(bytes.getData()), bytes.getSize(), errorOut);
}

std::unique_ptr<UntrustedXml::Document> readStateDocument(const juce::File& file, juce::String& errorOut)
{
    juce::MemoryBlock bytes;
    if (!loadStateBytes(file, bytes, errorOut))
        return {};
    const auto* utf8Bytes = static_cast<const char*>(bytes.getData());
    auto numBytes = bytes.getSize();
    skipByteOrderMark(utf8Bytes, numBytes);
    auto document = UntrustedXml::parseDocument(utf8Bytes, numBytes);
    if (document == nullptr)
        errorOut = notStateXmlMessage;
    return document;
}

bool writeStateFile(const juce::File& file, const juce::XmlElement& state)
{
    const auto text = createStateText(state);
    return writeStateFile(file, [&text](juce::OutputStream& stream)
                          { return stream.write(text.toRawUTF8(), text.getNumBytesAsUTF8()); });
}

bool writeStateFile(const juce::File& file, const std::function<bool(juce::OutputStream&)>& writeText)
{
    const auto folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        return false;

    // A hidden temporary file beside the target, renamed over it only once every byte is written:
    // a full disk or a crash leaves the previous file whole.
    juce::TemporaryFile temporary(file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (!stream.openedOk() || !writeText(stream))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace LibraryStateFile
