// The session state a host keeps in its project, and the background restore that brings the
// instrument back: document shape, round trip into a fresh instance, queuing of requests that
// arrive while a load runs, and what bad or unusual states do.

#include "SessionTestSupport.h"

#include <dirent.h>

using namespace sessiontest;

namespace
{
int countProcessThreads()
{
    int count = 0;
    if (auto* tasks = ::opendir("/proc/self/task"))
    {
        while (auto* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(tasks);
    }
    return count;
}

int countOccurrences(const juce::String& text, const juce::String& part)
{
    int count = 0;
    for (int at = text.indexOf(part); at >= 0; at = text.indexOf(at + part.length(), part))
        ++count;
    return count;
}

// The sine font with its only preset moved to another bank and program.
juce::File writeFontWithPresetAt(const juce::File& folder, const juce::String& name, int bank, int program)
{
    auto font = corvilane::test::simpleSineFont(4410, 100.0);
    const auto presetHeader = font.dataOffset("phdr");
    font.patch16(presetHeader + 20, static_cast<std::uint16_t>(program));
    font.patch16(presetHeader + 22, static_cast<std::uint16_t>(bank));
    auto file = folder.getChildFile(name);
    file.replaceWithData(font.bytes.data(), font.bytes.size());
    return file;
}

float peakOfOneNote(OrvalisAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        processor.processBlock(buffer, midi);
        midi.clear();
        peak = std::max(peak, buffer.getMagnitude(0, buffer.getNumSamples()));
    }
    return peak;
}

class SessionRestore : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        processor.prepareToPlay(48000.0, 512);
    }

    // Applies the document and waits until the instrument has been loaded (or has failed).
    void restore(const SessionDocument& document)
    {
        applyDocument(processor, document);
        ASSERT_TRUE(waitForWorkers(processor));
    }

    OrvalisAudioProcessor processor;
};
} // namespace

TEST_F(SessionRestore, SavedStateHasTheHostLayoutAndTheDocumentOrder)
{
    const auto font = writeSineFont(folder, "piano.sf2");
    restore({font.getFullPathName(),
             0,
             0,
             {{"0123456789abcdef0123456789abcdef", "Piano", font.getFullPathName()}}});
    // A second save of a restored tree must not duplicate the library and favourite children.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    applyState(processor, block);
    ASSERT_TRUE(waitForWorkers(processor));
    processor.getStateInformation(block);

    const auto* bytes = static_cast<const juce::uint8*>(block.getData());
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const juce::String text(juce::CharPointer_UTF8(reinterpret_cast<const char*>(bytes + 8)));
    EXPECT_FALSE(text.containsChar('\n'));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OrvalisState sf2Path=\"" +
                                font.getFullPathName() +
                                "\" selectedBank=\"0\" selectedProgram=\"0\" selectedLibraryIndex=\"0\" "
                                "customStoragePath=\"\""))
        << text;

    const auto document = juce::parseXML(text);
    ASSERT_NE(document, nullptr);
    juce::StringArray childTags;
    for (auto* child : document->getChildIterator())
        childTags.add(child->getTagName());
    EXPECT_EQ(childTags.joinIntoString(","),
              "PARAM,PARAM,PARAM,PARAM,PARAM,PARAM,PARAM,ImportedLibraries,FavoriteInstruments");
}

TEST_F(SessionRestore, AFreshInstanceReproducesTheSavedSession)
{
    const auto font = writeFontWithPresetAt(folder, "organ.sf2", 0, 19);
    const auto sfz = writeSineSfz(folder, "strings");
    const juce::String organId{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        stringsId{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"};
    restore({font.getFullPathName(),
             0,
             19,
             {{organId, "Organ", font.getFullPathName(), {preset(0, 19, "Church Organ")}},
              {stringsId, "Strings", sfz.getFullPathName(), {preset(0, 0, "strings")}}},
             {{stringsId, 0, 0}, {organId, 0, 19}},
             folder.getChildFile("storage").getFullPathName()});
    processor.getParameters()
        .getParameter("transpose")
        ->setValueNotifyingHost(processor.getParameters().getParameter("transpose")->convertTo0to1(5.0f));
    processor.getParameters()
        .getParameter("glideMode")
        ->setValueNotifyingHost(processor.getParameters().getParameter("glideMode")->convertTo0to1(3.0f));

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    OrvalisAudioProcessor fresh;
    fresh.prepareToPlay(48000.0, 512);
    applyState(fresh, saved);
    ASSERT_TRUE(waitForWorkers(fresh));

    const auto snapshot = fresh.getUiSnapshot();
    EXPECT_EQ(snapshot.loadedFileName, "organ.sf2");
    EXPECT_EQ(snapshot.currentSoundFontPath, font.getFullPathName());
    EXPECT_EQ(snapshot.currentBank, 0);
    EXPECT_EQ(snapshot.currentProgram, 19);
    EXPECT_EQ(snapshot.selectedLibraryIndex, 0);
    EXPECT_EQ(snapshot.statusText, "Restored organ.sf2");
    ASSERT_EQ(snapshot.libraries.size(), 2u);
    EXPECT_EQ(snapshot.libraries[1].identifier, stringsId);
    EXPECT_EQ(snapshot.libraries[1].storedFilePath, sfz.getFullPathName());
    ASSERT_EQ(snapshot.libraries[0].presets.size(), 1u);
    EXPECT_EQ(snapshot.libraries[0].presets[0].name, "Church Organ");
    ASSERT_EQ(snapshot.favorites.size(), 2u);
    EXPECT_EQ(snapshot.favorites[1].libraryIdentifier, organId);
    EXPECT_EQ(snapshot.favorites[1].program, 19);
    EXPECT_EQ(fresh.getCustomStoragePath(), folder.getChildFile("storage").getFullPathName());
    EXPECT_FLOAT_EQ(fresh.getParameters().getRawParameterValue("transpose")->load(), 5.0f);
    EXPECT_FLOAT_EQ(fresh.getParameters().getRawParameterValue("glideMode")->load(), 3.0f);
    EXPECT_GT(peakOfOneNote(fresh), 0.01f);
}

TEST_F(SessionRestore, SavedBankAndProgramDecideTheStatus)
{
    struct Case
    {
        bool writeBankAndProgram;
        int bank, program;
        const char* status;
        int expectedProgram;
    };
    const auto font = writeFontWithPresetAt(folder, "bells.sf2", 1, 7);
    for (const auto& example :
         {Case{true, 1, 7, "Restored bells.sf2", 7},
          Case{true, 2, 3, "Loaded bells.sf2, but the saved preset was unavailable.", 7},
          // Missing attributes read as bank 0, program 0, which this file lacks.
          Case{false, 0, 0, "Loaded bells.sf2, but the saved preset was unavailable.", 7}})
    {
        auto tree = makeSessionTree({font.getFullPathName(), example.bank, example.program});
        if (!example.writeBankAndProgram)
        {
            tree.removeProperty("selectedBank", nullptr);
            tree.removeProperty("selectedProgram", nullptr);
        }
        applyState(processor, wrapState(tree));
        ASSERT_TRUE(waitForWorkers(processor));
        EXPECT_EQ(processor.getStatusText(), example.status);
        EXPECT_EQ(processor.getUiSnapshot().currentProgram, example.expectedProgram);
        EXPECT_TRUE(processor.getUiSnapshot().hasLoadedInstrument);
    }
}

TEST_F(SessionRestore, OpcodesTheSamplerIgnoresAreNamedAfterTheLoad)
{
    const auto sfz = writeSineSfz(folder, "Strings");
    const auto wav = sfz.getSiblingFile("Strings.wav").getFileName();
    const struct
    {
        const char* opcodes;
        const char* status;
    } cases[] = {
        {"", "Restored Strings.sfz"},
        {"label_cc7=Volume", "Restored Strings.sfz"}, // names for an editor's display change nothing heard
        {"eq1_freq=100", "Loaded Strings.sfz - 1 opcode not supported: eq1_freq"},
        {"eq1_freq=100 lfo9_wave=1 effect1=20 eq1_freq=200",
         "Loaded Strings.sfz - 3 opcodes not supported: eq1_freq, lfo9_wave, effect1"},
        {"eq1_freq=1 lfo9_wave=1 effect1=20 loopcount=2",
         "Loaded Strings.sfz - 4 opcodes not supported: eq1_freq, lfo9_wave, effect1, ..."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opcodes);
        sfz.replaceWithText("<region> sample=" + wav + " " + c.opcodes + "\n");
        DebugLogTail log;
        restore({sfz.getFullPathName()});
        EXPECT_EQ(processor.getStatusText(), c.status);
        EXPECT_TRUE(processor.getUiSnapshot().hasLoadedInstrument);
        if (juce::String(c.opcodes).startsWith("eq1_freq=1 "))
            EXPECT_TRUE(log.read().contains("SFZ opcodes not supported in " + sfz.getFullPathName() +
                                            ": eq1_freq, lfo9_wave, effect1, loop_count\n"));
    }
}

TEST_F(SessionRestore, AMissingFileUnloadsButKeepsItsPathForTheNextSave)
{
    restore({writeSineFont(folder, "first.sf2").getFullPathName()});
    ASSERT_TRUE(processor.getUiSnapshot().hasLoadedInstrument);

    const auto gone = folder.getChildFile("gone.sf2").getFullPathName();
    restore({gone, 0, 0});

    EXPECT_FALSE(processor.getUiSnapshot().hasLoadedInstrument);
    EXPECT_EQ(processor.getStatusText(), "The saved instrument is missing: gone.sf2");
    EXPECT_EQ(readState(processor)["sf2Path"].toString(), gone);
}

TEST_F(SessionRestore, AStateWithoutAnInstrumentUnloadsAndSavesEmptySelection)
{
    restore({writeFontWithPresetAt(folder, "bells.sf2", 1, 7).getFullPathName(), 1, 7});
    auto tree = makeSessionTree({});
    tree.removeProperty("sf2Path", nullptr);
    applyState(processor, wrapState(tree));

    EXPECT_FALSE(processor.getUiSnapshot().hasLoadedInstrument);
    EXPECT_EQ(processor.getStatusText(), "Import an SF2 or SFZ to get started.");
    const auto saved = readState(processor);
    EXPECT_EQ(saved["sf2Path"].toString(), "");
    EXPECT_EQ(static_cast<int>(saved["selectedLibraryIndex"]), -1);
    EXPECT_EQ(static_cast<int>(saved["selectedBank"]), 0);
    EXPECT_EQ(static_cast<int>(saved["selectedProgram"]), 0);
}

// Holding the host's callback lock stops the restore worker where it suspends audio, just before
// the engine load, so the test decides what arrives while a load runs.
TEST_F(SessionRestore, ThreeQuickRestoresLoadTheFirstAndTheLast)
{
    const auto first = writeSineFont(folder, "first.sf2");
    const auto second = writeSineFont(folder, "second.sf2");
    const auto third = writeSineFont(folder, "third.sf2");
    const DebugLogTail log;
    {
        const juce::ScopedLock holdAudio(processor.getCallbackLock());
        applyDocument(processor, {first.getFullPathName()});
        applyDocument(processor, {second.getFullPathName()});
        applyDocument(processor, {third.getFullPathName(), 0, 0});
        EXPECT_TRUE(processor.isRestoreInProgress());
    }
    ASSERT_TRUE(waitForWorkers(processor));

    EXPECT_EQ(processor.getUiSnapshot().loadedFileName, "third.sf2");
    EXPECT_EQ(processor.getStatusText(), "Restored third.sf2");
    const auto lines = log.read();
    EXPECT_TRUE(lines.contains("restoreSoundFontFromPath path=" + first.getFullPathName()));
    EXPECT_FALSE(lines.contains("restoreSoundFontFromPath path=" + second.getFullPathName()));
    EXPECT_TRUE(
        lines.contains("Processing queued background restore request path=" + third.getFullPathName()));
    EXPECT_EQ(countOccurrences(lines, "Queued pending background restore request"), 2);
}

TEST_F(SessionRestore, AStateWithoutInstrumentArrivingDuringALoadStillEndsUnloaded)
{
    const auto first = writeSineFont(folder, "first.sf2");
    {
        const juce::ScopedLock holdAudio(processor.getCallbackLock());
        applyDocument(processor, {first.getFullPathName()});
        applyDocument(processor, {writeSineFont(folder, "second.sf2").getFullPathName()});
        applyDocument(processor, {});
    }
    ASSERT_TRUE(waitForWorkers(processor));

    const auto snapshot = processor.getUiSnapshot();
    EXPECT_FALSE(snapshot.hasLoadedInstrument);
    EXPECT_EQ(snapshot.currentSoundFontPath, "");
    EXPECT_EQ(snapshot.statusText, "Import an SF2 or SFZ to get started.");
}

TEST_F(SessionRestore, AnEngineErrorBecomesTheStatus)
{
    const auto broken = folder.getChildFile("broken.sf2");
    broken.replaceWithText("not a SoundFont");
    restore({broken.getFullPathName()});
    EXPECT_FALSE(processor.getUiSnapshot().hasLoadedInstrument);
    EXPECT_NE(processor.getStatusText(), "");
    EXPECT_FALSE(processor.getStatusText().startsWith("Restored"));
    EXPECT_EQ(readState(processor)["sf2Path"].toString(), broken.getFullPathName());
}

TEST_F(SessionRestore, DestructionWaitsForTheRestoreAndTheHydrationAndLeavesNoThread)
{
    // The fixture's own processor has finished its start-up hydration.
    ASSERT_TRUE(waitForWorkers(processor));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int threadsBefore = countProcessThreads();
    const auto gated = writeGatedSfz(folder, "gated");
    PipeGate hydrationGate(gateFileFor(gated));
    std::atomic<bool> destroyed{false};
    std::thread destroyer;
    {
        auto* doomed = new OrvalisAudioProcessor();
        const juce::ScopedLock holdAudio(doomed->getCallbackLock());
        applyDocument(*doomed, {writeSineFont(folder, "piano.sf2").getFullPathName(),
                                0,
                                0,
                                {{"cccccccccccccccccccccccccccccccc", "Gated", gated.getFullPathName()}}});
        ASSERT_TRUE(doomed->isRestoreInProgress());
        ASSERT_TRUE(doomed->isHydrationInProgress());

        destroyer = std::thread(
            [doomed, &destroyed]
            {
                delete doomed;
                destroyed = true;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(destroyed) << "the destructor must wait for the workers";
        hydrationGate.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(destroyed) << "the restore still waits for the audio callback";
    }
    destroyer.join();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(countProcessThreads(), threadsBefore);
}
