#pragma once

// Element and attribute names of the library state, shared by the library state file and the
// host session state. Stored files depend on them: never rename one.

#include <juce_data_structures/juce_data_structures.h>

namespace LibraryXmlNames
{
inline const juce::Identifier stateRoot{"OrvalisState"};
inline const juce::Identifier editorTheme{"editorTheme"};
inline const juce::Identifier freeBundleRecommendationDismissed{"freeBundleRecommendationDismissed"};
inline const juce::Identifier sfzStreamThresholdMB{"sfzStreamThresholdMB"};
inline const juce::Identifier sfzPreloadMs{"sfzPreloadMs"};
inline const juce::Identifier selectedLibraryIndex{"selectedLibraryIndex"};

inline const juce::Identifier importedLibraries{"ImportedLibraries"};
inline const juce::Identifier importedLibrary{"ImportedLibrary"};
inline const juce::Identifier identifier{"identifier"};
inline const juce::Identifier displayName{"displayName"};
inline const juce::Identifier storedFilePath{"storedFilePath"};
inline const juce::Identifier isIncludedContent{"isIncludedContent"};
inline const juce::Identifier presetList{"PresetList"};
inline const juce::Identifier preset{"Preset"};
inline const juce::Identifier selectedBank{"selectedBank"};
inline const juce::Identifier selectedProgram{"selectedProgram"};
inline const juce::Identifier presetIndex{"presetIndex"};
inline const juce::Identifier presetName{"presetName"};

inline const juce::Identifier favoriteInstruments{"FavoriteInstruments"};
inline const juce::Identifier favoriteInstrument{"FavoriteInstrument"};
inline const juce::Identifier libraryIdentifier{"libraryIdentifier"};
} // namespace LibraryXmlNames
