#include "library/ImportedLibraryPayload.h"

#include "library/LibraryImport.h"
#include "support/DebugLog.h"

namespace
{
bool climbsWithDots(const juce::String& path)
{
    juce::StringArray parts;
    parts.addTokens(path, "/\\", {});
    return parts.contains(".") || parts.contains("..");
}
} // namespace

juce::File findImportFolderHolding(const juce::File& path)
{
    const auto& fullPath = path.getFullPathName();
    if (fullPath.isEmpty() || climbsWithDots(fullPath))
        return {};

    // The stored file itself is never the import folder, even if its name had the same shape.
    auto candidate = path.isDirectory() ? path : path.getParentDirectory();
    for (;;)
    {
        if (isImportFolderName(candidate.getFileName()))
            return candidate;
        const auto parent = candidate.getParentDirectory();
        if (parent == candidate)
            return {};
        candidate = parent;
    }
}

void deleteImportedLibraryPayload(const juce::String& path, const juce::File& storageFolder)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return;

    const auto importFolder = findImportFolderHolding(juce::File(path));
    if (importFolder == juce::File())
    {
        appendDebugLog("No import folder holds " + path + "; its files stay on disk");
        return;
    }

    const bool isOrHoldsStorage =
        importFolder.getFullPathName().equalsIgnoreCase(storageFolder.getFullPathName()) ||
        storageFolder.isAChildOf(importFolder);
    if (isOrHoldsStorage || !importFolder.exists())
        return;

    appendDebugLog("Deleting import folder " + importFolder.getFullPathName());
    if (!importFolder.deleteRecursively(false))
        appendDebugLog("Could not delete all of " + importFolder.getFullPathName());
}
