#include "library/LibraryImport.h"

#include "engine/InstrumentFileTypes.h"
#include "engine/sfz/SfzParser.h"
#include "library/ImportedLibraryPayload.h"
#include "support/DebugLog.h"

namespace
{
bool samePathIgnoringCase(const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase(b.getFullPathName());
}

// True when folder is root or lies below it, comparing without regard to case.
bool isSameOrInsideIgnoringCase(const juce::File& folder, const juce::File& root)
{
    const auto folderPath = folder.getFullPathName();
    auto rootPath = root.getFullPathName();
    if (folderPath.equalsIgnoreCase(rootPath))
        return true;
    if (!rootPath.endsWithChar(juce::File::getSeparatorChar()))
        rootPath += juce::File::getSeparatorChar();
    return folderPath.startsWithIgnoreCase(rootPath);
}

bool failStaging(const juce::File& importFolder, const juce::File& storageFolder, const juce::String& message,
                 juce::String& errorOut)
{
    deleteImportedLibraryPayload(importFolder.getFullPathName(), storageFolder);
    errorOut = message;
    return false;
}
} // namespace

const char* const notImportableMessage = "Only .sf2, .sf3 and .sfz files can be imported.";

bool isImportableInstrumentFile(const juce::File& file)
{
    return file.exists() && !file.isDirectory() && InstrumentFileTypes::isInstrument(file);
}

bool collectRequiredImportFiles(const juce::File& instrumentFile, std::vector<juce::File>& filesOut,
                                juce::String& errorOut)
{
    const ScopedDebugTimer timer("collectRequiredFiles " + instrumentFile.getFullPathName());
    filesOut.clear();
    if (!isRegularFile(instrumentFile))
    {
        errorOut = "The selected instrument file does not exist.";
        return false;
    }

    if (!InstrumentFileTypes::isSfz(instrumentFile))
    {
        filesOut.push_back(instrumentFile);
        return true;
    }

    ParsedSfzDocument document;
    if (!parseSfzFile(instrumentFile, document, errorOut))
        return false;
    filesOut = std::move(document.requiredFiles);
    return true;
}

juce::String sanitiseImportFolderName(const juce::String& baseName)
{
    static const juce::String reserved("\\/?:*\"<>|");
    static const juce::String allowed("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_ .");

    juce::String name;
    for (auto character : baseName)
    {
        if (reserved.containsChar(character))
            character = '-';
        if (allowed.containsChar(character))
            name += character;
    }
    return name.isEmpty() ? juce::String("ImportedInstrument") : name;
}

bool isImportFolderName(const juce::String& folderName)
{
    constexpr int digitCount = 32;
    if (folderName.length() <= digitCount + 1 || folderName[digitCount] != '_')
        return false;
    return folderName.substring(0, digitCount).containsOnly("0123456789abcdef");
}

juce::File findCommonImportRoot(const std::vector<juce::File>& files)
{
    if (files.empty())
        return {};

    auto root = files.front().getParentDirectory();
    for (const auto& file : files)
    {
        const auto folder = file.getParentDirectory();
        while (!isSameOrInsideIgnoringCase(folder, root))
        {
            const auto parent = root.getParentDirectory();
            if (samePathIgnoringCase(parent, root))
                return root; // the top of the file system holds everything
            root = parent;
        }
    }
    return root;
}

juce::String getImportRelativePath(const juce::File& file, const juce::File& commonRoot)
{
    auto relative = file.getRelativePathFrom(commonRoot).replaceCharacter('\\', '/');
    while (relative.startsWith("./"))
        relative = relative.fromFirstOccurrenceOf("./", false, false);

    const bool leavesRoot = relative == "." || relative.startsWith("../") || relative == ".." ||
                            relative.contains("/../") || juce::File::isAbsolutePath(relative);
    return relative.isEmpty() || leavesRoot ? file.getFileName() : relative;
}

bool stageImportFiles(const juce::File& instrumentFile, const std::vector<juce::File>& requiredFiles,
                      const juce::File& storageFolder, const juce::String& uuidDigits,
                      juce::File& importFolderOut, juce::File& stagedFileOut, juce::String& errorOut,
                      const RegularFileCopier& copyFile)
{
    const auto folderName =
        uuidDigits + "_" + sanitiseImportFolderName(instrumentFile.getFileNameWithoutExtension());
    const auto importFolder = storageFolder.getChildFile(folderName);
    importFolderOut = importFolder;
    stagedFileOut = juce::File();

    // The name is never shortened: one too long for the file system fails here, before anything
    // was created.
    if (!importFolder.isDirectory() && !importFolder.createDirectory())
    {
        errorOut = "Could not create a local folder for the imported instrument.";
        return false;
    }

    const auto copyFailed = "Could not copy the imported instrument files into the local library.";
    const auto root = findCommonImportRoot(requiredFiles);
    for (const auto& source : requiredFiles)
    {
        auto destination = importFolder.getChildFile(getImportRelativePath(source, root));
        if (!destination.isAChildOf(importFolder))
            destination = importFolder.getChildFile(source.getFileName());

        const auto destinationFolder = destination.getParentDirectory();
        if (!destinationFolder.isDirectory() && !destinationFolder.createDirectory())
            return failStaging(importFolder, storageFolder,
                               "Could not create the imported instrument folder structure.", errorOut);

        if (!samePathIgnoringCase(source, destination))
        {
            if (source.getFullPathName().isEmpty() || !source.exists())
                return failStaging(importFolder, storageFolder, copyFailed, errorOut);
            if (destination.exists() && !destination.deleteFile())
                return failStaging(importFolder, storageFolder, copyFailed, errorOut);
            if (!copyFile(source, destination))
                return failStaging(importFolder, storageFolder, copyFailed, errorOut);
        }

        if (samePathIgnoringCase(source, instrumentFile))
            stagedFileOut = destination;
    }

    if (!stagedFileOut.existsAsFile())
        return failStaging(importFolder, storageFolder,
                           "The imported instrument could not be staged into the local library.", errorOut);
    return true;
}
