// Loads the built LV2 bundle with lilv, a host library nobody here wrote, and plays it a little.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "Lv2TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using corvilane::lv2test::encodeJuceBase64;
using corvilane::lv2test::makeStateBlob;
using corvilane::lv2test::UridTable;

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockLength = 256;

class Lv2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = lilv_world_new();
        const std::string bundle = std::string("file://") + CORVILANE_LV2_BUNDLE + "/";
        LilvNode* bundleUri = lilv_new_uri(world, bundle.c_str());
        lilv_world_load_bundle(world, bundleUri);
        lilv_node_free(bundleUri);

        const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
        LILV_FOREACH(plugins, it, plugins)
        {
            const LilvPlugin* candidate = lilv_plugins_get(plugins, it);
            LilvNode* name = lilv_plugin_get_name(candidate);
            if (name != nullptr && std::string(lilv_node_as_string(name)) == "corvilane")
                plugin = candidate;
            lilv_node_free(name);
        }
    }

    void TearDown() override { lilv_world_free(world); }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
};

TEST_F(Lv2Host, FindsTheInstrumentWithStereoOutAndMidiIn)
{
    ASSERT_NE(plugin, nullptr) << "no plug-in named corvilane in " << CORVILANE_LV2_BUNDLE;

    LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* outputClass = lilv_new_uri(world, LILV_URI_OUTPUT_PORT);
    LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* midiEvent = lilv_new_uri(world, LV2_MIDI__MidiEvent);

    int audioOutputs = 0, audioInputs = 0, midiInputs = 0;
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        if (lilv_port_is_a(plugin, port, audioClass))
            (lilv_port_is_a(plugin, port, outputClass) ? audioOutputs : audioInputs)++;
        if (lilv_port_is_a(plugin, port, atomClass) && lilv_port_is_a(plugin, port, inputClass) &&
            lilv_port_supports_event(plugin, port, midiEvent))
            ++midiInputs;
    }
    EXPECT_EQ(audioOutputs, 2);
    EXPECT_EQ(audioInputs, 0);
    EXPECT_EQ(midiInputs, 1);

    for (auto* node : {audioClass, outputClass, inputClass, atomClass, midiEvent})
        lilv_node_free(node);
}

// One running instance of the plug-in with its ports connected, for the state tests.
class RunningInstance : public corvilane::lv2test::HostFeatures
{
public:
    RunningInstance(LilvWorld* world, const LilvPlugin* plugin, UridTable& urids)
        : HostFeatures(urids, static_cast<int32_t>(blockLength), static_cast<float>(sampleRate)),
          plugin(plugin)
    {
        instance = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
        LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);
        LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
        const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
        controlValues.assign(portCount, 0.0f);
        audioBuffers.reserve(portCount);
        for (uint32_t index = 0; index < portCount; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
            if (lilv_port_is_a(plugin, port, audioClass))
            {
                audioBuffers.emplace_back(blockLength, 0.0f);
                lilv_instance_connect_port(instance, index, audioBuffers.back().data());
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
                lilv_instance_connect_port(
                    instance, index, lilv_port_is_a(plugin, port, inputClass) ? midiBytes : outputAtomBytes);
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range(plugin, port, &defaultValue, nullptr, nullptr);
                controlValues[index] = defaultValue != nullptr ? lilv_node_as_float(defaultValue) : 0.0f;
                lilv_node_free(defaultValue);
                lilv_instance_connect_port(instance, index, &controlValues[index]);
            }
        }
        for (auto* node : {audioClass, atomClass, inputClass, controlClass})
            lilv_node_free(node);
        lilv_instance_activate(instance);
    }

    ~RunningInstance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    // Runs one block that plays a short note (over outputs filled with 1.0), and returns the loudest
    // sample of it.
    float playNoteBlock()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(midiBytes);
        sequence->atom.type = map.map(map.handle, LV2_ATOM__Sequence);
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        struct MidiEvent
        {
            LV2_Atom_Event event;
            uint8_t bytes[3];
        };
        // A note-on and a note-off at sample positions inside the block.
        const LV2_URID midiType = map.map(map.handle, LV2_MIDI__MidiEvent);
        const MidiEvent events[] = {{{{10}, {3, midiType}}, {0x90, 60, 110}},
                                    {{{200}, {3, midiType}}, {0x80, 60, 0}}};
        for (const auto& midiEvent : events)
        {
            std::memcpy(lv2_atom_sequence_end(&sequence->body, sequence->atom.size), &midiEvent,
                        sizeof(LV2_Atom_Event) + 3);
            sequence->atom.size += lv2_atom_pad_size(sizeof(LV2_Atom_Event) + 3);
        }
        auto* outputAtom = reinterpret_cast<LV2_Atom*>(outputAtomBytes);
        outputAtom->size = sizeof(outputAtomBytes) - sizeof(LV2_Atom);
        outputAtom->type = 0;

        for (auto& buffer : audioBuffers)
            std::fill(buffer.begin(), buffer.end(), 1.0f);
        lilv_instance_run(instance, blockLength);
        float peak = 0.0f;
        for (const auto& buffer : audioBuffers)
            for (const float sample : buffer)
                peak = std::max(peak, std::abs(sample));
        return peak;
    }

    // The plug-in loads instruments on a worker of its own: keep playing until it sounds.
    bool soundsWithin(double seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (playNoteBlock() > 0.001f)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static const void* retrieveState(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                     uint32_t* flags)
    {
        auto* self = static_cast<RunningInstance*>(handle);
        if (key != self->map.map(self->map.handle, stateKey))
            return nullptr;
        *size = self->retrievedText.size() + 1;
        *type = self->map.map(self->map.handle, LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self->retrievedText.c_str();
    }

    // Hands the plug-in a state through its own state interface, as a host restoring a session.
    bool restoreStateText(const std::string& text)
    {
        const auto* stateInterface = static_cast<const LV2_State_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        if (stateInterface == nullptr)
            return false;
        retrievedText = text;
        return stateInterface->restore(lilv_instance_get_handle(instance), retrieveState, this, 0,
                                       features) == LV2_STATE_SUCCESS;
    }

    static const void* portValue(const char* symbol, void* userData, uint32_t* size, uint32_t* type)
    {
        auto* self = static_cast<RunningInstance*>(userData);
        for (uint32_t index = 0; index < self->controlValues.size(); ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(self->plugin, index);
            if (std::string(lilv_node_as_string(lilv_port_get_symbol(self->plugin, port))) == symbol)
            {
                *size = sizeof(float);
                *type = self->map.map(self->map.handle, LV2_ATOM__Float);
                return &self->controlValues[index];
            }
        }
        return nullptr;
    }

    static constexpr const char* stateKey = "https://corvilane.org/plugins/corvilane:StateString";

    const LilvPlugin* plugin;
    LilvInstance* instance = nullptr;

private:
    std::vector<float> controlValues;
    std::vector<std::vector<float>> audioBuffers;
    alignas(LV2_Atom) uint8_t midiBytes[4096] = {};
    alignas(LV2_Atom) uint8_t outputAtomBytes[4096] = {};
    std::string retrievedText;
};

TEST_F(Lv2Host, RunsBlocksWithMidiAndGivesSilenceWithNothingLoaded)
{
    ASSERT_NE(plugin, nullptr);
    setenv("HOME", ::testing::TempDir().c_str(), 1);

    UridTable urids;
    RunningInstance running(world, plugin, urids);

    // Every feature the plug-in requires must be one we offer.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH(nodes, it, required)
    {
        const std::string uri = lilv_node_as_uri(lilv_nodes_get(required, it));
        bool offered = false;
        for (const auto* feature : running.features)
            offered = offered || (feature != nullptr && uri == feature->URI);
        EXPECT_TRUE(offered) << "required feature not offered: " << uri;
    }
    lilv_nodes_free(required);

    ASSERT_NE(running.instance, nullptr);
    // The outputs start at 1.0, so a plug-in that forgot to write them shows.
    for (int block = 0; block < 8; ++block)
        ASSERT_EQ(running.playNoteBlock(), 0.0f);
}

TEST_F(Lv2Host, ASessionSavedByLilvRestoresIntoAFreshInstanceAndPlays)
{
    ASSERT_NE(plugin, nullptr);
    const std::string soundFont = std::string(CORVILANE_SOUNDFONT_DIR) + "/TimGM6mb.sf2";
    if (!std::ifstream(soundFont).good())
        GTEST_SKIP() << "TimGM6mb.sf2 is not installed";

    UridTable urids;
    LilvState* saved = nullptr;
    {
        RunningInstance first(world, plugin, urids);
        ASSERT_NE(first.instance, nullptr);
        EXPECT_FALSE(first.soundsWithin(0.05)) << "nothing is loaded yet";
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OrvalisState sf2Path=\"" +
                                soundFont +
                                "\" selectedBank=\"0\" selectedProgram=\"19\" selectedLibraryIndex=\"-1\" "
                                "customStoragePath=\"\"/>";
        ASSERT_TRUE(first.restoreStateText(encodeJuceBase64(makeStateBlob(xml))));
        ASSERT_TRUE(first.soundsWithin(30.0)) << "the instrument named by the state never played";

        saved = lilv_state_new_from_instance(plugin, first.instance, &first.map, nullptr, nullptr, nullptr,
                                             nullptr, RunningInstance::portValue, &first,
                                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, first.features);
        ASSERT_NE(saved, nullptr);
    }
    LV2_URID_Map map{&urids, UridTable::map};
    LV2_URID_Unmap unmap{&urids, UridTable::unmap};
    char* text = lilv_state_to_string(world, &map, &unmap, saved, "urn:corvilane:test", nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("StateString"), std::string::npos);
    lilv_free(text);

    RunningInstance second(world, plugin, urids);
    ASSERT_NE(second.instance, nullptr);
    EXPECT_FALSE(second.soundsWithin(0.05));
    lilv_state_restore(saved, second.instance, nullptr, nullptr, 0, second.features);
    EXPECT_TRUE(second.soundsWithin(30.0)) << "the restored session never played";
    lilv_state_free(saved);
}
} // namespace
