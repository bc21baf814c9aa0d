#include "support/AppDataPaths.h"

namespace AppDataPaths
{
namespace
{
// Two candidates can be the same folder on a platform whose base folder already is the
// "Application Support" one; a directory list holds each path once.
void addUniquePath(juce::Array<juce::File>& directories, const juce::File& candidate)
{
    for (const auto& existing : directories)
        if (existing.getFullPathName() == candidate.getFullPathName())
            return;
    directories.add(candidate);
}

juce::Array<juce::File> getProductDataDirectories(juce::File::SpecialLocationType base,
                                                  const juce::String& productName)
{
    const auto baseFolder = juce::File::getSpecialLocation(base);
    juce::Array<juce::File> directories;
    addUniquePath(directories, baseFolder.getChildFile("Application Support").getChildFile(productName));
    addUniquePath(directories, baseFolder.getChildFile(productName));
    return directories;
}
} // namespace

juce::Array<juce::File> getUserProductDataDirectories(const juce::String& productName)
{
    return getProductDataDirectories(juce::File::userApplicationDataDirectory, productName);
}

juce::Array<juce::File> getCommonProductDataDirectories(const juce::String& productName)
{
    return getProductDataDirectories(juce::File::commonApplicationDataDirectory, productName);
}

juce::File getPreferredUserProductDataDirectory(const juce::String& productName)
{
    return getUserProductDataDirectories(productName).getFirst();
}

juce::File getDefaultLibraryStorageDirectory()
{
    return getPreferredUserProductDataDirectory(storageProductFolderName).getChildFile("ImportedSoundFonts");
}

juce::File getGlobalLibraryStateFile()
{
    return getPreferredUserProductDataDirectory(productFolderName).getChildFile("library_state.xml");
}

juce::File resolveLibraryStorageDirectory(const juce::String& customStoragePath)
{
    if (customStoragePath.trim().isNotEmpty())
        return juce::File(customStoragePath);
    return getDefaultLibraryStorageDirectory();
}

juce::Array<juce::File> getIncludedSoundFontDirectories()
{
    juce::Array<juce::File> folders;
    for (const auto& productFolder : getUserProductDataDirectories(productFolderName))
        folders.add(productFolder.getChildFile("IncludedSoundFonts"));
    for (const auto& productFolder : getCommonProductDataDirectories(productFolderName))
        folders.add(productFolder.getChildFile("IncludedSoundFonts"));
    return folders;
}
} // namespace AppDataPaths
