#pragma once

// Copying one instrument file into local storage.
//
// Only regular files are copied: an SFZ may name a device (/dev/zero), a FIFO or a socket as a
// sample, and reading one of those never ends or fills the disk. A symbolic link to a regular file
// is fine (its target is copied), because sample libraries are often assembled from links.

#include <juce_core/juce_core.h>

#include <functional>

// Any thread, no lock. True when the path names a regular file, following symbolic links.
bool isRegularFile(const juce::File& file);

// Called after each block of a copy (at most a few MB) with the bytes that block added; returning
// false stops the copy, which then fails like any other.
using CopyProgress = std::function<bool(juce::int64 bytesCopied)>;

// Any thread, no lock. Copies source to destination, which must not exist yet. False when the
// source is not a regular file, cannot be read, or the destination cannot be created or fully
// written (a full disk, a file size limit); a partly written destination is deleted again.
bool copyRegularFile(const juce::File& source, const juce::File& destination);
// The same, telling progress after each block; progress may stop the copy.
bool copyRegularFileReporting(const juce::File& source, const juce::File& destination,
                              const CopyProgress& progress);

// The copy step as the import calls it, so that tests can observe or disturb each copy.
using RegularFileCopier = std::function<bool(const juce::File& source, const juce::File& destination)>;
// The same with progress, as the library's background import calls it.
using ReportingFileCopier = std::function<bool(const juce::File& source, const juce::File& destination,
                                               const CopyProgress& progress)>;
