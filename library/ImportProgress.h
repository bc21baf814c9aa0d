#pragma once

// How far the library's background import has come, as the window's status line and the library
// tool show it, and the handle an import uses to report progress and learn of a cancellation.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// A copy of the worker's progress: the import running now and the queue behind it.
struct ImportProgress
{
    // An import is running now (its files may still be listed, copied or scanned).
    bool active = false;
    // The instrument file being imported, with its extension ("Strings.sfz").
    juce::String fileName;
    int filesDone = 0;
    int filesTotal = 0;
    juce::int64 bytesDone = 0;
    juce::int64 bytesTotal = 0;
    // Imports waiting behind the running one.
    int queuedImports = 0;
    // Imports the worker ended since it was created, by outcome.
    int importsSucceeded = 0;
    int importsFailed = 0;
    int importsCancelled = 0;
};

// "Importing Strings.sfz: 412 of 2,000 files, 1.2 of 3.4 GB", with "(2 more queued)" after it
// when imports wait; sizes in the unit that suits the total.
juce::String formatImportProgress(const ImportProgress& progress);
// The share of the bytes copied, 0 to 1 (files when the import has no bytes to copy).
double getImportFraction(const ImportProgress& progress) noexcept;

// What one running import reports to, and asks, whoever runs it. The default one reports to no one
// and is never cancelled: the synchronous import uses it.
class ImportControl
{
public:
    virtual ~ImportControl() = default;
    // Any thread that runs the import: true once the user asked to stop.
    virtual bool isCancelled() const noexcept { return false; }
    // The import knows what it will copy.
    virtual void beginCopy(const juce::String& /*fileName*/, int /*filesTotal*/, juce::int64 /*bytesTotal*/)
    {
    }
    // Bytes of the current file were copied / one more required file was copied.
    virtual void addCopiedBytes(juce::int64 /*bytes*/) {}
    virtual void finishFile() {}
};
