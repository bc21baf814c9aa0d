#pragma once

// The plain-text debug log shared by every subsystem and every plug-in instance of the process.
//
// Lines look like "2026-12-12 16:04:37 [thread 140213] BEGIN loadSoundFont /x/y.sf2". The log is
// for coarse events only (loads, scans, restores, state changes): every line opens, appends to and
// closes the file, so nothing on the block path may log.
//
// Every instance logs a few dozen lines when it is created, so over months of sessions the file
// would grow without end: once a line would take it past debugLogSizeLimit, the file becomes
// "debug.log.1" (replacing the previous one) and a fresh "debug.log" starts. At most two files, each
// below the limit, are ever kept.

#include <juce_core/juce_core.h>

// Any thread. Writes one line under the process-wide log lock, creating the folder on first use.
// Failures (no folder, file not writable) are ignored: logging never stops the caller.
void appendDebugLog(const juce::String& message);

// Where the log goes: "debug.log" in the per-user product data folder.
juce::File getDebugLogFile();

// The size a log file never grows past; an older file is kept beside it as "<name>.1".
constexpr juce::int64 debugLogSizeLimit = 2 * 1024 * 1024;

// Any thread. appendDebugLog's work on a given file and size limit (tests use a tiny one): appends
// one formatted line, first moving a file that the line would take past sizeLimit to "<name>.1".
// Failures are ignored, as appendDebugLog's are.
void appendDebugLogTo(const juce::File& logFile, const juce::String& message, juce::int64 sizeLimit);

// Formats one log line (without touching the file); exposed for tests.
juce::String formatDebugLogLine(const juce::String& message);

// Writes "BEGIN <name>" now and "END <name> (<ms> ms)" on every way out of the scope it lives in,
// early returns included.
class ScopedDebugTimer
{
public:
    explicit ScopedDebugTimer(juce::String operationName);
    ~ScopedDebugTimer();

    ScopedDebugTimer(const ScopedDebugTimer&) = delete;
    ScopedDebugTimer& operator=(const ScopedDebugTimer&) = delete;

    // "12.3" for 12.34 ms; values below 0.05 ms print as "0.0".
    static juce::String formatElapsedMilliseconds(double milliseconds);

private:
    juce::String name;
    double startMilliseconds;
};
