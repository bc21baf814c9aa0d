#pragma once

// The library state file "library_state.xml" and the catalogue's XML form, which the host session
// state embeds as well. Plain functions over values and files: the library calls them, holding
// its catalogue lock only while it builds or applies a tree, never while a file is read or written.
//
// Layout: root "OrvalisState" (attributes "editorTheme", "freeBundleRecommendationDismissed"),
// then "ImportedLibraries" with one "ImportedLibrary" per library (attributes "identifier",
// "displayName", "storedFilePath", "isIncludedContent", and a "PresetList" of "Preset" elements
// with "selectedBank", "selectedProgram", "presetIndex", "presetName"), then "FavoriteInstruments".

#include "library/LibraryTypes.h"
#include "support/UntrustedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace LibraryStateFile
{
// A fresh "ImportedLibraries" element for the catalogue, in catalogue order (an empty preset cache
// still gets its "PresetList"), as XML or as a value tree (same content).
std::unique_ptr<juce::XmlElement> createLibrariesXml(const std::vector<ImportedSoundFont>& libraries);
juce::ValueTree createLibrariesTree(const std::vector<ImportedSoundFont>& libraries);

// The catalogue held by the first "ImportedLibraries" child, or nothing when there is none.
// Nothing is dropped and the disk is not consulted, except that a library without
// "isIncludedContent" counts as included when its file lies (at any depth) in one of the included
// sounds folders.
std::optional<std::vector<ImportedSoundFont>> readLibraries(const juce::ValueTree& tree,
                                                            const juce::Array<juce::File>& includedFolders);
std::optional<std::vector<ImportedSoundFont>> readLibraries(const juce::XmlElement& root,
                                                            const juce::Array<juce::File>& includedFolders);
std::optional<std::vector<ImportedSoundFont>> readLibraries(const UntrustedXml::Node& root,
                                                            const juce::Array<juce::File>& includedFolders);

// The root's "selectedLibraryIndex" when it names a library of a catalogue of that size, -1
// otherwise (also when missing).
int readSelectedLibraryIndex(const juce::ValueTree& tree, int libraryCount);
int readSelectedLibraryIndex(const juce::XmlElement& root, int libraryCount);
int readSelectedLibraryIndex(const UntrustedXml::Node& root, int libraryCount);

// Removes every direct child of the new child's type (last to first) and appends the new child, so
// that the element occurs exactly once.
void replaceChildOfType(juce::ValueTree& tree, const juce::ValueTree& newChild);

// The whole state as the file stores it.
std::unique_ptr<juce::XmlElement> createStateXml(int editorTheme, bool freeBundleRecommendationDismissed,
                                                 const std::vector<ImportedSoundFont>& libraries,
                                                 const std::vector<FavoriteInstrument>& favorites);

// The XML text in the file's format: UTF-8 declaration, blank line, two-space indentation,
// attributes wrapped after 60 characters, CR LF line ends.
juce::String createStateText(const juce::XmlElement& state);

// The file to read at start: the preferred one when it is a regular file, else the first
// "library_state.xml" of the user product folders that is one, else the preferred path.
juce::File findStateFileToRead();

// Parses a state text (the root's tag is not checked). The file may have been broken or crafted by
// anything outside this plug-in, so it goes through the untrusted-XML reader: invalid UTF-8,
// malformed markup, deep nesting and any DTD are refused. Returns nothing and one sentence in
// errorOut on failure.
std::unique_ptr<juce::XmlElement> parseStateText(const juce::String& text, juce::String& errorOut);

// Reads and parses a state file; files larger than any real catalogue are refused unread.
std::unique_ptr<juce::XmlElement> readStateFile(const juce::File& file, juce::String& errorOut);
// The same checks, but the parsed document is kept to be read in place (the catalogue is filled
// from it directly, with no tree of JUCE elements in between).
std::unique_ptr<UntrustedXml::Document> readStateDocument(const juce::File& file, juce::String& errorOut);

// Creates the folder when needed and swaps the new text in atomically (a temporary file renamed
// over the old one), so a crash mid-write never leaves a truncated file. False when the folder
// cannot be created or the file cannot be written; the old file then stays as it was.
bool writeStateFile(const juce::File& file, const juce::XmlElement& state);
// The same, with the text written into the temporary file's stream by writeText (which returns
// false when a write failed).
bool writeStateFile(const juce::File& file, const std::function<bool(juce::OutputStream&)>& writeText);
} // namespace LibraryStateFile
