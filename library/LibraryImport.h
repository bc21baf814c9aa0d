#pragma once

// The rules of an import, apart from the catalogue: which files an instrument needs, the name of
// the folder it is copied into, the layout inside that folder, and the copy itself. None of them
// takes a lock or touches the processor, so the import runs them without the catalogue lock.
//
// An import folder sits directly inside the storage folder and is named by 32 lowercase hex digits
// of a fresh UUID, "_" and the sanitised base name of the imported file ("3f0c...e1_Grand Piano").
// Inside it the files keep their layout relative to their deepest common folder, so an SFZ that
// reaches its samples through "../Samples" still finds them after the copy.

#include "library/RegularFileCopy.h"

#include <juce_core/juce_core.h>

#include <vector>

// Any thread. What may be imported: an existing file (not a folder) that is a SoundFont (.sf2 or
// .sf3, copied alone) or an SFZ, by its extension in any case.
bool isImportableInstrumentFile(const juce::File& file);
// The message for the user when isImportableInstrumentFile says no.
extern const char* const notImportableMessage;

// Any thread, no lock. The files an import must copy, each once: a SoundFont alone; for an .sfz the
// file itself first, every file it includes and every sample it plays (as the SFZ parser finds
// them). False with the message for the user when the file is gone or the SFZ does not parse.
bool collectRequiredImportFiles(const juce::File& instrumentFile, std::vector<juce::File>& filesOut,
                                juce::String& errorOut);

// Any thread. The base name made safe for a folder name on every platform: the nine characters
// that file systems reserve become "-", anything but ASCII letters, digits, "-", "_", " " and "."
// is dropped, and an empty result becomes "ImportedInstrument". The name is never shortened.
juce::String sanitiseImportFolderName(const juce::String& baseName);

// Any thread. 32 lowercase hex digits, "_" and a non-empty name: the only folders that removal
// ever deletes, since only an import creates them.
bool isImportFolderName(const juce::String& folderName);

// Any thread. The deepest folder that holds every file (widening up to the top of the file
// system at worst); an empty File for an empty list. Paths compare without regard to case.
juce::File findCommonImportRoot(const std::vector<juce::File>& files);

// Any thread. Where a file goes below the import folder: its path relative to the common root with
// "/" separators, or its bare name when it does not lie below the root.
juce::String getImportRelativePath(const juce::File& file, const juce::File& commonRoot);

// Any thread, no lock. Creates the import folder (uuidDigits + "_" + sanitised name) inside the
// storage folder and copies the required files into it. On success stagedFileOut is the copy of
// instrumentFile and importFolderOut the new folder. On failure errorOut holds the message for
// the user and nothing of the import is left on disk.
bool stageImportFiles(const juce::File& instrumentFile, const std::vector<juce::File>& requiredFiles,
                      const juce::File& storageFolder, const juce::String& uuidDigits,
                      juce::File& importFolderOut, juce::File& stagedFileOut, juce::String& errorOut,
                      const RegularFileCopier& copyFile = copyRegularFile);
