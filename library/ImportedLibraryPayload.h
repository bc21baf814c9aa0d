#pragma once

// Finding and deleting what one import put on disk.
//
// A library entry can come from a session or a state file written anywhere, so its stored path may
// name any file of the user's (their own bank, a folder of samples). Only an import folder is ever
// deleted: the nearest folder above the stored file whose name has the import shape (32 lowercase
// hex digits, "_", a name). That holds in whichever storage folder the import was made, and takes
// the whole import with it when the stored file lies in a subfolder (an SFZ beside its Samples).
// Symbolic links are never followed: a link inside an import folder is removed, not its target.

#include <juce_core/juce_core.h>

// Any thread, no lock. The import folder that holds path (path itself when it is one), found by
// its name alone; an empty File when there is none or when the path climbs with "." or "..".
juce::File findImportFolderHolding(const juce::File& path);

// Any thread, no lock; the caller must not hold the catalogue lock (this deletes files). Deletes
// the import folder that holds path with everything inside, unless it is the storage folder or
// holds it. Does nothing when there is no import folder: the user's files stay where they are.
void deleteImportedLibraryPayload(const juce::String& path, const juce::File& storageFolder);
