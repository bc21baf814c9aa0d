#pragma once

#include <juce_core/juce_core.h>

// Where the product keeps its files: the per-user and machine-wide product data folders, the debug
// log, the library state file, the default storage folder for imports and the folders of the
// included starter sounds. Pure path computations: nothing here creates anything on disk.
//
// The folder names are kept as they are on every platform ("Application Support" included), so
// that files written by one build are found by the next; only the two base folders come from the
// platform (on Linux ~/.config, or $XDG_CONFIG_HOME, and /opt).
namespace AppDataPaths
{
// The product folder of the log, the library state file and the included sounds.
inline constexpr const char* productFolderName = "corvilane";
// The product folder of the default storage for imported libraries.
inline constexpr const char* storageProductFolderName = "Orvalis";

// userAppData/"Application Support"/productName, then userAppData/productName; never twice the
// same path.
juce::Array<juce::File> getUserProductDataDirectories(const juce::String& productName);
// The same two shapes under the machine-wide application data folder.
juce::Array<juce::File> getCommonProductDataDirectories(const juce::String& productName);
// userAppData/"Application Support"/productName: the first of the user list.
juce::File getPreferredUserProductDataDirectory(const juce::String& productName = productFolderName);

// The folder imports are copied into when no custom storage folder is set.
juce::File getDefaultLibraryStorageDirectory();
// "library_state.xml" in the preferred user product folder.
juce::File getGlobalLibraryStateFile();
// The custom storage folder when the setting holds more than blanks (taken as stored), the default
// storage folder otherwise.
juce::File resolveLibraryStorageDirectory(const juce::String& customStoragePath);
// "IncludedSoundFonts" in every user product folder, then in every machine-wide one: the search
// order of the included starter sounds.
juce::Array<juce::File> getIncludedSoundFontDirectories();
} // namespace AppDataPaths
