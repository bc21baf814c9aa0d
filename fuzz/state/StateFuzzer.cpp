// libFuzzer target for setStateInformation: the input is the blob a host hands back from a project
// file. One processor lives for the whole run, as in a host session that restores many times; each
// input is applied, the background restore is awaited, a block is played and the state is read back,
// so that whatever the input left behind is exercised too. Every input is also tried as the XML text
// alone, wrapped in the host layout, so that mutations of the text always reach the XML reader.

#include "plugin/PluginProcessor.h"
#include "support/Sf2Writer.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace
{
const char* const fixtureFolder = "/tmp/corvilane-state-fuzz";

struct FuzzSession
{
    FuzzSession()
    {
        // The product data (library state file, debug log) goes to a folder of the fuzzer's own.
        const juce::File home(juce::String(fixtureFolder) + "/home");
        home.getChildFile(".config").createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);

        // The instrument the seed names: a tiny sine SoundFont, so that loads stay cheap.
        const auto font = corvilane::test::simpleSineFont(2205, 100.0);
        juce::File(juce::String(fixtureFolder) + "/sine.sf2")
            .replaceWithData(font.bytes.data(), font.bytes.size());

        processor = std::make_unique<OrvalisAudioProcessor>();
        processor->setPlayConfigDetails(0, 2, 48000.0, 256);
        processor->prepareToPlay(48000.0, 256);
        writeSeedIfAsked();
    }

    // A state saved by the processor itself after it restored the sine font, with a library and a
    // favourite: the seed of the corpus.
    void writeSeedIfAsked()
    {
        const char* seedFolder = std::getenv("CORVILANE_STATE_SEED_DIR");
        if (seedFolder == nullptr)
            return;
        const juce::String path = juce::String(fixtureFolder) + "/sine.sf2";
        juce::ValueTree tree("OrvalisState");
        tree.setProperty("sf2Path", path, nullptr);
        juce::ValueTree libraries("ImportedLibraries");
        juce::ValueTree library("ImportedLibrary");
        library.setProperty("identifier", "0123456789abcdef0123456789abcdef", nullptr);
        library.setProperty("displayName", "Sine", nullptr);
        library.setProperty("storedFilePath", path, nullptr);
        library.setProperty("isIncludedContent", false, nullptr);
        library.appendChild(juce::ValueTree("PresetList"), nullptr);
        libraries.appendChild(library, nullptr);
        tree.appendChild(libraries, nullptr);
        juce::ValueTree favorites("FavoriteInstruments");
        juce::ValueTree favorite("FavoriteInstrument");
        favorite.setProperty("libraryIdentifier", "0123456789abcdef0123456789abcdef", nullptr);
        favorites.appendChild(favorite, nullptr);
        tree.appendChild(favorites, nullptr);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), blob);
        apply(blob.getData(), blob.getSize());
        processor->getStateInformation(blob);
        juce::File(seedFolder)
            .getChildFile("saved-state.bin")
            .replaceWithData(blob.getData(), blob.getSize());
    }

    void apply(const void* data, std::size_t size)
    {
        processor->setStateInformation(data, static_cast<int>(size));
        // A restore of a tiny file takes milliseconds; a stuck one shows up as a libFuzzer timeout.
        while (processor->isRestoreInProgress())
            std::this_thread::sleep_for(std::chrono::microseconds(200));

        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
        {
            const juce::ScopedLock callback(processor->getCallbackLock());
            processor->processBlock(buffer, midi);
        }
        juce::MemoryBlock saved;
        processor->getStateInformation(saved);
        const auto snapshot = processor->getUiSnapshot();
        if (snapshot.selectedLibraryIndex >= static_cast<int>(snapshot.libraries.size()))
            std::abort();
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<OrvalisAudioProcessor> processor;
};

FuzzSession& session()
{
    static FuzzSession instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    session().apply(data, size);

    juce::MemoryOutputStream wrapped;
    wrapped.writeInt(0x21324356);
    wrapped.writeInt(static_cast<int>(size));
    wrapped.write(data, size);
    wrapped.writeByte(0);
    session().apply(wrapped.getData(), wrapped.getDataSize());
    return 0;
}
