// Goes through a host's whole life cycle with the built LV2 bundle many times, the way Ardour does
// around an export: instantiate, activate, run blocks of the announced size and then larger ones
// (freewheeling), save the state, deactivate and activate again, run, and free the instance.
// Memory faults in any of these steps show under the sanitizers, and the guard bytes around every
// buffer the host lends the plug-in catch writes past them in a plain build too.

#include "Lv2TestSupport.h"
#include "support/Sf2Writer.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using corvilane::lv2test::encodeJuceBase64;
using corvilane::lv2test::makeStateBlob;
using corvilane::lv2test::UridTable;

constexpr double sampleRate = 48000.0;
constexpr uint32_t announcedBlock = 1024;
constexpr uint32_t freewheelBlock = 8192;
constexpr uint8_t guardByte = 0xA5;
constexpr std::size_t guardBytes = 64;

// A buffer lent to the plug-in, with guard bytes on both sides that it must never touch.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(std::size_t bytes) : storage(bytes + 2 * guardBytes, guardByte), size(bytes) {}

    void* data() { return storage.data() + guardBytes; }
    std::size_t capacity() const { return size; }

    bool guardsIntact() const
    {
        const auto intact = [](auto first, auto last)
        {
            return std::all_of(first, last, [](uint8_t byte) { return byte == guardByte; });
        };
        return intact(storage.begin(), storage.begin() + guardBytes) &&
               intact(storage.end() - guardBytes, storage.end());
    }

private:
    // malloc's alignment plus a multiple of 16 keeps the atom headers aligned.
    std::vector<uint8_t> storage;
    std::size_t size;
};

// One plug-in instance driven as a host drives it. Ports are connected once; the instance can be
// activated and deactivated any number of times before it is freed.
class HostedInstance : public corvilane::lv2test::HostFeatures
{
public:
    HostedInstance(LilvWorld* world, const LilvPlugin* plugin, UridTable& urids)
        : HostFeatures(urids, static_cast<int32_t>(announcedBlock), static_cast<float>(sampleRate)),
          plugin(plugin)
    {
        instance = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
        LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
        LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
        LilvNode* minimumSize = lilv_new_uri(world, LV2_RESIZE_PORT__minimumSize);
        const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
        controlValues.assign(portCount, 0.0f);
        for (uint32_t index = 0; index < portCount; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass))
            {
                buffers.push_back(std::make_unique<GuardedBuffer>(freewheelBlock * sizeof(float)));
                audioOutputs.push_back(buffers.back().get());
                lilv_instance_connect_port(instance, index, buffers.back()->data());
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
            {
                // As hosts do, the sequence buffers hold what the port asks for and no more.
                LilvNodes* sizes = lilv_port_get_value(plugin, port, minimumSize);
                const LilvNode* first = sizes != nullptr ? lilv_nodes_get_first(sizes) : nullptr;
                const auto bytes = static_cast<std::size_t>(
                    std::max(first != nullptr ? lilv_node_as_int(first) : 0, sequenceSize));
                lilv_nodes_free(sizes);
                buffers.push_back(std::make_unique<GuardedBuffer>(bytes));
                (input ? midiInput : atomOutput) = buffers.back().get();
                lilv_instance_connect_port(instance, index, buffers.back()->data());
            }
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range(plugin, port, &defaultValue, nullptr, nullptr);
                controlValues[index] = defaultValue != nullptr ? lilv_node_as_float(defaultValue) : 0.0f;
                lilv_node_free(defaultValue);
                lilv_instance_connect_port(instance, index, &controlValues[index]);
                const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                if (symbol == "freeWheeling")
                    freeWheelingPort = index;
            }
        }
        for (auto* node : {audioClass, atomClass, inputClass, controlClass, minimumSize})
            lilv_node_free(node);
    }

    ~HostedInstance()
    {
        if (instance != nullptr)
            lilv_instance_free(instance);
    }

    HostedInstance(const HostedInstance&) = delete;
    HostedInstance& operator=(const HostedInstance&) = delete;

    void setFreeWheeling(bool on)
    {
        if (freeWheelingPort < controlValues.size())
            controlValues[freeWheelingPort] = on ? 1.0f : 0.0f;
    }

    // Runs one block with a chord starting in it and ending before its end; returns the loudest
    // output sample.
    float runBlock(uint32_t frames)
    {
        auto* sequence = static_cast<LV2_Atom_Sequence*>(midiInput->data());
        sequence->atom.type = urid(LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        struct MidiEvent
        {
            LV2_Atom_Event event;
            uint8_t bytes[3];
        };
        const LV2_URID midiType = urid(LV2_MIDI__MidiEvent);
        const auto at = [frames](uint32_t numerator)
        {
            return static_cast<int64_t>(frames * numerator / 8);
        };
        const MidiEvent events[] = {
            {{{at(0)}, {3, midiType}}, {0x90, 60, 100}}, {{{at(1)}, {3, midiType}}, {0x90, 64, 100}},
            {{{at(2)}, {3, midiType}}, {0x90, 67, 100}}, {{{at(6)}, {3, midiType}}, {0x80, 60, 0}},
            {{{at(6)}, {3, midiType}}, {0x80, 64, 0}},   {{{at(7)}, {3, midiType}}, {0x80, 67, 0}}};
        for (const auto& midiEvent : events)
        {
            std::memcpy(lv2_atom_sequence_end(&sequence->body, sequence->atom.size), &midiEvent,
                        sizeof(LV2_Atom_Event) + 3);
            sequence->atom.size += lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3);
        }

        // The host tells the plug-in how much room the output sequence has, every block.
        auto* output = static_cast<LV2_Atom*>(atomOutput->data());
        output->size = static_cast<uint32_t>(atomOutput->capacity() - sizeof(LV2_Atom));
        output->type = urid(LV2_ATOM__Chunk);

        lilv_instance_run(instance, frames);

        float peak = 0.0f;
        for (auto* buffer : audioOutputs)
        {
            const auto* samples = static_cast<const float*>(buffer->data());
            for (uint32_t frame = 0; frame < frames; ++frame)
                peak = std::max(peak, std::abs(samples[frame]));
        }
        return peak;
    }

    // What the plug-in wrote into the output sequence fits the room it was given.
    ::testing::AssertionResult outputSequenceFits() const
    {
        const auto* output = static_cast<const LV2_Atom*>(atomOutput->data());
        if (sizeof(LV2_Atom) + output->size > atomOutput->capacity())
            return ::testing::AssertionFailure()
                   << "output sequence of " << output->size << " bytes in " << atomOutput->capacity();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult guardsIntact() const
    {
        for (std::size_t index = 0; index < buffers.size(); ++index)
            if (!buffers[index]->guardsIntact())
                return ::testing::AssertionFailure() << "the plug-in wrote past host buffer " << index;
        return ::testing::AssertionSuccess();
    }

    static const void* retrieveState(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                     uint32_t* flags)
    {
        auto* self = static_cast<HostedInstance*>(handle);
        if (key != self->urid(stateKey))
            return nullptr;
        *size = self->stateText.size() + 1;
        *type = self->urid(LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self->stateText.c_str();
    }

    bool restoreStateText(const std::string& text)
    {
        const auto* stateInterface = static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        stateText = text;
        return stateInterface != nullptr &&
               stateInterface->restore(lilv_instance_get_handle(instance), retrieveState, this, 0,
                                       features) == LV2_STATE_SUCCESS;
    }

    static const void* portValue(const char*, void*, uint32_t* size, uint32_t* type)
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }

    // Saves the state as a host saving its session does, and returns it as Turtle text.
    std::string saveState(LilvWorld* world)
    {
        LilvState* state =
            lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr, nullptr,
                                         portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        if (state == nullptr)
            return {};
        char* text = lilv_state_to_string(world, &map, &unmap, state, "urn:corvilane:life-cycle", nullptr);
        std::string saved = text != nullptr ? text : "";
        lilv_free(text);
        lilv_state_free(state);
        return saved;
    }

    static constexpr const char* stateKey = "https://corvilane.org/plugins/corvilane:StateString";

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;

private:
    std::vector<float> controlValues;
    uint32_t freeWheelingPort = UINT32_MAX;
    std::vector<std::unique_ptr<GuardedBuffer>> buffers;
    std::vector<GuardedBuffer*> audioOutputs;
    GuardedBuffer* midiInput = nullptr;
    GuardedBuffer* atomOutput = nullptr;
    std::string stateText;
};

class Lv2LifeCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("HOME", ::testing::TempDir().c_str(), 1);
        world = lilv_world_new();
        const std::string bundle = std::string("file://") + CORVILANE_LV2_BUNDLE + "/";
        LilvNode* bundleUri = lilv_new_uri(world, bundle.c_str());
        lilv_world_load_bundle(world, bundleUri);
        lilv_node_free(bundleUri);
        LilvNode* uri = lilv_new_uri(world, "https://corvilane.org/plugins/corvilane");
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }

    void TearDown() override { lilv_world_free(world); }

    // A small looped sine bank, written for the test, that the instance loads from its state.
    static std::string writeSineBank()
    {
        const std::string path = ::testing::TempDir() + "corvilane-life-cycle.sf2";
        const auto font = corvilane::test::simpleSineFont(4410, 100.0);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(font.bytes.data()),
                   static_cast<std::streamsize>(font.bytes.size()));
        return path;
    }

    static std::string stateNaming(const std::string& instrument)
    {
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OrvalisState sf2Path=\"" +
                                instrument +
                                "\" selectedBank=\"0\" selectedProgram=\"0\" selectedLibraryIndex=\"-1\" "
                                "customStoragePath=\"\"/>";
        return encodeJuceBase64(makeStateBlob(xml));
    }

    // One pass of the life cycle; the instrument (empty for none) comes in through the state as a
    // session load brings it.
    void liveOnce(const std::string& instrument)
    {
        UridTable urids;
        HostedInstance host(world, plugin, urids);
        ASSERT_NE(host.instance, nullptr);
        ASSERT_TRUE(host.restoreStateText(stateNaming(instrument)));
        lilv_instance_activate(host.instance);

        float loudest = 0.0f;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do
        {
            for (int block = 0; block < 4; ++block)
                loudest = std::max(loudest, host.runBlock(announcedBlock));
        } while (!instrument.empty() && loudest == 0.0f && std::chrono::steady_clock::now() < deadline);
        if (!instrument.empty())
            EXPECT_GT(loudest, 0.0f) << "the instrument named by the state never sounded";

        // An export: freewheeling, blocks far larger than announced.
        host.setFreeWheeling(true);
        for (int block = 0; block < 6; ++block)
            host.runBlock(freewheelBlock);
        host.setFreeWheeling(false);
        EXPECT_TRUE(host.outputSequenceFits());

        EXPECT_NE(host.saveState(world).find("StateString"), std::string::npos);

        // After an export the host deactivates and activates every plug-in again.
        lilv_instance_deactivate(host.instance);
        lilv_instance_activate(host.instance);
        for (int block = 0; block < 4; ++block)
            host.runBlock(announcedBlock);
        host.runBlock(freewheelBlock);
        EXPECT_TRUE(host.outputSequenceFits());
        lilv_instance_deactivate(host.instance);

        EXPECT_TRUE(host.guardsIntact());
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

TEST_F(Lv2LifeCycle, SurvivesManyLoadExportSaveCloseCyclesWithAndWithoutAnInstrument)
{
    ASSERT_NE(plugin, nullptr) << "corvilane is not in " << CORVILANE_LV2_BUNDLE;
    const std::string bank = writeSineBank();
    for (int cycle = 0; cycle < 12; ++cycle)
    {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        liveOnce(cycle % 2 == 0 ? std::string() : bank);
        if (HasFatalFailure())
            return;
    }
}
} // namespace
