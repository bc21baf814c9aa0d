#pragma once

// What the LV2 host tests share: a URID map, and the plug-in's state in the form the LV2 wrapper
// keeps it in a host's session.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvilane::lv2test
{
// A minimal URID map: every new URI gets the next number.
struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris{""};

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* table = static_cast<UridTable*>(handle);
        const auto found = table->ids.find(uri);
        if (found != table->ids.end())
            return found->second;
        table->uris.emplace_back(uri);
        const auto id = static_cast<LV2_URID>(table->uris.size() - 1);
        table->ids.emplace(uri, id);
        return id;
    }
    static const char* unmap(LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto* table = static_cast<UridTable*>(handle);
        return id < table->uris.size() ? table->uris[id].c_str() : nullptr;
    }
};

// What a host offers a plug-in it instantiates: the URID map and unmap, its block sizes, sequence
// size and sample rate as options, and bounded block lengths. Not copyable: the plug-in may keep
// pointers into it for its whole life.
struct HostFeatures
{
    HostFeatures(UridTable& urids, int32_t maxBlockLength, float sampleRate, int32_t sequenceBytes = 8192)
        : maxBlock(maxBlockLength), sequenceSize(sequenceBytes), rate(sampleRate)
    {
        map = {&urids, UridTable::map};
        unmap = {&urids, UridTable::unmap};
        const LV2_URID intType = urid(LV2_ATOM__Int);
        options[0] = {LV2_OPTIONS_INSTANCE, 0,       urid(LV2_BUF_SIZE__minBlockLength),
                      sizeof(int32_t),      intType, &minBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0,       urid(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t),      intType, &maxBlock};
        options[2] = {LV2_OPTIONS_INSTANCE, 0,       urid(LV2_BUF_SIZE__sequenceSize),
                      sizeof(int32_t),      intType, &sequenceSize};
        options[3] = {LV2_OPTIONS_INSTANCE,
                      0,
                      urid("http://lv2plug.in/ns/ext/parameters#sampleRate"),
                      sizeof(float),
                      urid(LV2_ATOM__Float),
                      &rate};
        options[4] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, &map};
        unmapFeature = {LV2_URID__unmap, &unmap};
        optionsFeature = {LV2_OPTIONS__options, options};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    }
    HostFeatures(const HostFeatures&) = delete;
    HostFeatures& operator=(const HostFeatures&) = delete;

    LV2_URID urid(const char* uri) { return map.map(map.handle, uri); }

    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    const int32_t minBlock = 1, maxBlock, sequenceSize;
    const float rate;
    LV2_Options_Option options[5]{};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{};
    const LV2_Feature* features[5] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};
};

// JUCE's LV2 wrapper keeps the plug-in's state blob as a string property in JUCE's own base64 form:
// the byte count, a dot, then six bits per character, least significant bits first.
inline std::string encodeJuceBase64(const std::vector<uint8_t>& bytes)
{
    static const char table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string(bytes.size()) + ".";
    const std::size_t characters = (bytes.size() * 8 + 5) / 6;
    for (std::size_t index = 0; index < characters; ++index)
    {
        int value = 0;
        for (int bit = 0; bit < 6; ++bit)
        {
            const std::size_t position = index * 6 + static_cast<std::size_t>(bit);
            if (position / 8 < bytes.size() && ((bytes[position / 8] >> (position % 8)) & 1) != 0)
                value |= 1 << bit;
        }
        text += table[value];
    }
    return text;
}

// The state blob as JUCE plug-ins hand it to hosts: magic number, length, XML text, a zero byte.
inline std::vector<uint8_t> makeStateBlob(const std::string& xml)
{
    std::vector<uint8_t> blob{0x56, 0x43, 0x32, 0x21};
    const auto length = static_cast<uint32_t>(xml.size()); // everything after the header but the zero
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back(static_cast<uint8_t>(length >> shift));
    blob.insert(blob.end(), xml.begin(), xml.end());
    blob.push_back(0);
    return blob;
}

} // namespace corvilane::lv2test
