#pragma once

// Shared pieces of the session, restore and library-loading tests: small instrument files written
// by the test, session documents built the way a saved project holds them, waits for the workers,
// and gates that hold a worker at a known point.

#include "TestFolders.h"
#include "plugin/PluginProcessor.h"
#include "support/DebugLog.h"
#include "support/Sf2Writer.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sessiontest
{
struct LibraryEntry
{
    juce::String identifier;
    juce::String displayName;
    juce::String storedFilePath;
    std::vector<SoundFontEngine::PresetInfo> presets;
    bool isIncludedContent = false;
};

struct SessionDocument
{
    juce::String sf2Path;
    int bank = 0;
    int program = 0;
    std::vector<LibraryEntry> libraries;
    std::vector<FavoriteInstrument> favorites;
    juce::String customStoragePath;
};

// The session document as this plug-in saves it; parameters are left to the processor's defaults.
inline juce::ValueTree makeSessionTree(const SessionDocument& document)
{
    juce::ValueTree root("OrvalisState");
    root.setProperty("sf2Path", document.sf2Path, nullptr);
    root.setProperty("selectedBank", document.bank, nullptr);
    root.setProperty("selectedProgram", document.program, nullptr);
    root.setProperty("selectedLibraryIndex", -1, nullptr);
    root.setProperty("customStoragePath", document.customStoragePath, nullptr);

    juce::ValueTree libraries("ImportedLibraries");
    for (const auto& entry : document.libraries)
    {
        juce::ValueTree library("ImportedLibrary");
        library.setProperty("identifier", entry.identifier, nullptr);
        library.setProperty("displayName", entry.displayName, nullptr);
        library.setProperty("storedFilePath", entry.storedFilePath, nullptr);
        library.setProperty("isIncludedContent", entry.isIncludedContent, nullptr);
        juce::ValueTree presetList("PresetList");
        for (const auto& preset : entry.presets)
        {
            juce::ValueTree presetTree("Preset");
            presetTree.setProperty("selectedBank", preset.bank, nullptr);
            presetTree.setProperty("selectedProgram", preset.program, nullptr);
            presetTree.setProperty("presetIndex", preset.presetIndex, nullptr);
            presetTree.setProperty("presetName", preset.name, nullptr);
            presetList.appendChild(presetTree, nullptr);
        }
        library.appendChild(presetList, nullptr);
        libraries.appendChild(library, nullptr);
    }
    root.appendChild(libraries, nullptr);

    juce::ValueTree favorites("FavoriteInstruments");
    for (const auto& favorite : document.favorites)
    {
        juce::ValueTree tree("FavoriteInstrument");
        tree.setProperty("libraryIdentifier", favorite.libraryIdentifier, nullptr);
        tree.setProperty("selectedBank", favorite.bank, nullptr);
        tree.setProperty("selectedProgram", favorite.program, nullptr);
        favorites.appendChild(tree, nullptr);
    }
    root.appendChild(favorites, nullptr);
    return root;
}

inline juce::MemoryBlock wrapState(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), block);
    return block;
}

// Raw text in the host's layout (magic, length, text, zero), for documents JUCE would not write.
inline juce::MemoryBlock wrapText(const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()));
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

inline void applyState(OrvalisAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

inline void applyDocument(OrvalisAudioProcessor& processor, const SessionDocument& document)
{
    applyState(processor, wrapState(makeSessionTree(document)));
}

inline juce::ValueTree readState(OrvalisAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

inline bool waitUntil(const std::function<bool()>& condition, double seconds = 60.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline bool waitForRestore(OrvalisAudioProcessor& processor)
{
    return waitUntil([&] { return !processor.isRestoreInProgress(); });
}

inline bool waitForWorkers(OrvalisAudioProcessor& processor)
{
    return waitUntil([&] { return !processor.isRestoreInProgress() && !processor.isHydrationInProgress(); });
}

// A one-preset SF2 (bank 0, program 0) playing a looped sine.
inline juce::File writeSineFont(const juce::File& folder, const juce::String& name,
                                double periodFrames = 100.0)
{
    const auto font = corvilane::test::simpleSineFont(4410, periodFrames);
    auto file = folder.getChildFile(name);
    file.replaceWithData(font.bytes.data(), font.bytes.size());
    return file;
}

// An SFZ with one region over the whole keyboard, playing a looped sine WAV next to it. Comment
// lines after the region make it slower to parse, which gives a gate time to close behind a scan.
inline juce::File writeSineSfz(const juce::File& folder, const juce::String& name, int paddingLines = 0)
{
    std::vector<float> sine(4800);
    for (std::size_t frame = 0; frame < sine.size(); ++frame)
        sine[frame] =
            0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frame / 100.0));
    const auto wav = folder.getChildFile(name + ".wav");
    corvilane::test::writeWavFile(wav.getFullPathName().toStdString(), sine, {1, 48000});
    const auto file = folder.getChildFile(name + ".sfz");
    file.replaceWithText(
        "<region> sample=" + wav.getFileName() + " loop_mode=loop_continuous\n" +
        juce::String::repeatedString("// padding that the parser reads past\n", paddingLines));
    return file;
}

inline SoundFontEngine::PresetInfo preset(int bank, int program, const juce::String& name)
{
    return {bank, program, 0, name};
}

// Everything the debug log received after the moment this object was made.
class DebugLogTail
{
public:
    DebugLogTail() : start(getDebugLogFile().getSize()) {}

    juce::String read() const
    {
        juce::FileInputStream in(getDebugLogFile());
        if (!in.openedOk())
            return {};
        in.setPosition(start);
        return in.readEntireStreamAsString();
    }

    bool contains(const juce::String& text) const { return read().contains(text); }

private:
    juce::int64 start;
};

// A named pipe that stands in for an SFZ include: whoever opens it for reading waits there until
// the test releases the gate, and then reads an empty file (so that scan fails).
class PipeGate
{
public:
    explicit PipeGate(const juce::File& file) : path(file)
    {
        ::mkfifo(file.getFullPathName().toRawUTF8(), 0600);
    }
    ~PipeGate() { release(); }

    // Lets a waiting reader go on and turns the gate into an empty plain file, so that a reader
    // that had not arrived yet passes straight through.
    void release()
    {
        const int writer = ::open(path.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        ::unlink(path.getFullPathName().toRawUTF8());
        path.create();
    }

    const juce::File path;
};

// Holds a worker at a known point of a scan that must succeed: the debug log becomes a named pipe
// that this gate reads line by line, and once the chosen text has been logged it stops reading,
// so the next thread to log waits inside its log call. The gate closes a moment after the chosen
// line was written, so the worker's next line must come well after it (a long parse). The test
// must not log (nor call anything that logs) while the gate holds.
class LogGate
{
public:
    explicit LogGate(juce::String holdAfterText) : holdAfter(std::move(holdAfterText))
    {
        // A writer that opens the pipe just as the gate stops reading must get an error, not a
        // signal that ends the test process.
        ::signal(SIGPIPE, SIG_IGN);
        ::unlink(logPath());
        ::mkfifo(logPath(), 0600);
        drain = std::thread([this] { run(); });
    }

    ~LogGate()
    {
        release();
        // New lines go to a plain file again; the pipe is drained until its last writer is done.
        ::unlink(logPath());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopping = true;
        drain.join();
    }

    bool waitUntilHeld(double seconds = 60.0)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return held; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    const char* logPath() const { return logPathText.c_str(); }

    void run()
    {
        std::string text;
        char buffer[4096];
        // Before the hold: one open per writer, each read to its end.
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (held)
                {
                    changed.wait(lock, [this] { return released; });
                    break;
                }
                if (released)
                    break;
            }
            const int reader = ::open(logPath(), O_RDONLY);
            if (reader < 0)
                break;
            for (ssize_t got; (got = ::read(reader, buffer, sizeof(buffer))) > 0;)
                text.append(buffer, static_cast<std::size_t>(got));
            ::close(reader);
            const std::lock_guard<std::mutex> lock(mutex);
            if (text.find(holdAfter.toStdString()) != std::string::npos)
            {
                held = true;
                changed.notify_all();
            }
        }
        // After the release: one reader stays open, so writers never wait again.
        const int reader = ::open(logPath(), O_RDONLY | O_NONBLOCK);
        while (reader >= 0 && !stopping)
            if (::read(reader, buffer, sizeof(buffer)) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (reader >= 0)
            ::close(reader);
    }

    const juce::String holdAfter;
    const std::string logPathText = getDebugLogFile().getFullPathName().toStdString();
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    std::atomic<bool> stopping{false};
    std::thread drain;
};

// An SFZ that includes a pipe gate before its one region: scanning it waits at the gate.
inline juce::File writeGatedSfz(const juce::File& folder, const juce::String& name)
{
    const auto tone = writeSineSfz(folder, name + "-tone");
    const auto file = folder.getChildFile(name + ".sfz");
    file.replaceWithText("#include \"" + name + "-gate.sfz\"\n#include \"" + tone.getFileName() + "\"\n");
    return file;
}

inline juce::File gateFileFor(const juce::File& gatedSfz)
{
    return gatedSfz.getSiblingFile(gatedSfz.getFileNameWithoutExtension() + "-gate.sfz");
}

// Each test starts from no library state file, so libraries saved by an earlier test of the same
// process do not leak in.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override { OrvalisAudioProcessor::getGlobalLibraryStateFile().deleteFile(); }
    void TearDown() override
    {
        folder.deleteRecursively();
        OrvalisAudioProcessor::getGlobalLibraryStateFile().deleteFile();
    }

    const juce::File folder = createUniqueTestFolder("session");
};
} // namespace sessiontest
