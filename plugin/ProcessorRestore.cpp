// The background restore: every load of an instrument file into the engine runs on one worker
// thread, so neither the host's state calls nor the window ever wait for a file to decode. Requests
// that arrive while a load runs are queued; only the newest one waits, none is lost.

#include "plugin/PluginProcessor.h"

#include "support/DebugLog.h"

#include <cmath>

namespace
{
const juce::String getStartedMessage{"Import an SF2 or SFZ to get started."};
} // namespace

void OrvalisAudioProcessor::startBackgroundRestore(const juce::String& path, int bank, int program)
{
    appendDebugLog("startBackgroundRestore path=" + path + " bank=" + juce::String(bank) +
                   " program=" + juce::String(program));

    // One locked step decides between queuing and starting, and the thread handle is replaced in
    // the same step: the worker's own last look at the queue happens under this lock too, so a
    // request can never fall between a worker that is about to finish and a caller that believes
    // it still runs. Host threads may call this concurrently, so the handle needs the lock as well.
    const juce::ScopedLock scopedLock(restoreLock);
    if (restoreInProgress)
    {
        pendingRestorePath = path;
        pendingRestoreBank = bank;
        pendingRestoreProgram = program;
        pendingRestoreRequested = true;
        appendDebugLog("Queued pending background restore request");
        return;
    }

    if (restoreThread.joinable())
    {
        // The previous worker cleared restoreInProgress in its last locked step and only returns
        // after that, so this join is short and never waits for the lock we hold.
        appendDebugLog("Joining previous restore thread");
        restoreThread.join();
    }

    pendingRestorePath = {};
    pendingRestoreBank = 0;
    pendingRestoreProgram = 0;
    pendingRestoreRequested = false;
    restoreInProgress = true;
    restoreThread =
        std::thread([this, path, bank, program] { restoreSoundFontInBackground(path, bank, program); });
}

void OrvalisAudioProcessor::restoreSoundFontInBackground(juce::String path, int bank, int program)
{
    for (;;)
    {
        {
            ScopedDebugTimer restoreTimer("restoreSoundFontInBackground path=" + path);
            ScopedDebugTimer loadTimer("restoreSoundFontFromPath path=" + path +
                                       " bank=" + juce::String(bank) + " program=" + juce::String(program));

            library.setCurrentSoundFontPathAndSelectItsLibrary(path);

            if (path.isEmpty())
            {
                unloadSoundFont();
            }
            else
            {
                const juce::File file(path);
                juce::String message;
                if (!file.existsAsFile())
                {
                    // The path stays current, so the next saved state still names the file and a
                    // session whose samples come back later restores again.
                    engine.unload();
                    message = "The saved instrument is missing: " + file.getFileName();
                }
                else
                {
                    message = loadInstrumentForRestore(path, bank, program);
                }
                if (message.isNotEmpty())
                    setStatusText(message);
            }
        }

        const juce::ScopedLock scopedLock(restoreLock);
        if (!pendingRestoreRequested)
        {
            restoreInProgress = false;
            // The window shows the load while this flag is set; a refresh for the status above may
            // already have run, so it is told again that the restore is over.
            triggerAsyncUpdate();
            return;
        }
        path = pendingRestorePath;
        bank = pendingRestoreBank;
        program = pendingRestoreProgram;
        pendingRestorePath = {};
        pendingRestoreBank = 0;
        pendingRestoreProgram = 0;
        pendingRestoreRequested = false;
        appendDebugLog("Processing queued background restore request path=" + path);
    }
}

juce::String OrvalisAudioProcessor::loadInstrumentForRestore(const juce::String& path, int bank, int program)
{
    // A cached preset list spares the engine a second scan of a file the catalogue already knows.
    const auto knownPresets = library.findCachedPresets(path);
    const int voices = static_cast<int>(std::nearbyint(polyphonyValue->load()));

    // The host hears silence for the load itself, and only for it: the audio thread never renders
    // an instrument that is half swapped in.
    juce::String error;
    const auto streaming = getSfzStreaming();
    engine.setSfzStreaming(streaming.thresholdMegabytes, streaming.preloadMilliseconds);
    suspendProcessing(true);
    const juce::File file(path);
    const bool loaded =
        engine.loadSoundFont(file, voices, knownPresets.empty() ? nullptr : &knownPresets.get(), error);
    suspendProcessing(false);

    if (!loaded)
        return error;
    if (selectPreset(bank, program))
    {
        // An SFZ that uses opcodes the sampler ignores says so, or it would quietly sound plainer.
        const auto unsupported = engine.getUnsupportedOpcodesSummary();
        if (unsupported.isNotEmpty())
            return "Loaded " + file.getFileName() + " - " + unsupported;
        return "Restored " + file.getFileName();
    }
    return "Loaded " + file.getFileName() + ", but the saved preset was unavailable.";
}

void OrvalisAudioProcessor::requestRestoreOrUnload(const juce::String& path, int bank, int program)
{
    if (path.isNotEmpty())
    {
        startBackgroundRestore(path, bank, program);
        return;
    }

    {
        // A load that is still running would otherwise finish after this unload and bring back an
        // instrument the newer state does not have; behind it, the unload stays the last word.
        const juce::ScopedLock scopedLock(restoreLock);
        if (restoreInProgress)
        {
            pendingRestorePath = {};
            pendingRestoreBank = 0;
            pendingRestoreProgram = 0;
            pendingRestoreRequested = true;
            appendDebugLog("Queued pending background unload request");
            return;
        }
    }
    unloadSoundFont();
}

void OrvalisAudioProcessor::unloadSoundFont()
{
    suspendProcessing(true);
    engine.unload();
    suspendProcessing(false);
    library.clearCurrentSoundFont();
    setStatusText(getStartedMessage);
}
