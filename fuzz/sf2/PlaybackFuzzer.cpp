// Load-then-play fuzzer. When the bytes load, every preset (up to a few) plays low, middle and high
// notes with controllers moving, is released and rendered out. Bytes after the RIFF chunk (which
// the parser ignores) are then read as a script of channel messages, three bytes each, so the
// fuzzer also explores note bookkeeping, controllers, stealing and exclusive classes. The output
// must stay finite throughout.

#include "sf2/Sf2Synth.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void renderChecked(corvilane::sf2::Synth& synth, std::vector<float>& buffer, int frames)
{
    synth.render(buffer.data(), frames);
    for (int i = 0; i < frames * 2; ++i)
        if (!std::isfinite(buffer[std::size_t(i)]))
            std::abort();
}

void runScript(corvilane::sf2::Synth& synth, std::vector<float>& buffer, const std::uint8_t* script,
               std::size_t size)
{
    for (std::size_t at = 0; at + 3 <= size; at += 3)
    {
        const int channel = script[at] & 0x0f;
        const int a = script[at + 1] & 0x7f, b = script[at + 2];
        switch (script[at] >> 4)
        {
        case 0:
            synth.channelNoteOn(channel, a, float(b) / 255.0f);
            break;
        case 1:
            synth.channelNoteOff(channel, a);
            break;
        case 2:
            synth.channelController(channel, a, b & 0x7f);
            break;
        case 3:
            synth.channelSetPitchWheel(channel, (b << 7) | a);
            break;
        case 4:
            synth.channelSetPresetNumber(channel, a, (b & 1) != 0);
            break;
        case 5:
            synth.channelSetBankPreset(channel, b, a);
            break;
        case 6:
            synth.channelSetTuning(channel, float(int(b) - 128) / 8.0f);
            break;
        case 7:
            synth.channelSetPitchRange(channel, float(a) / 4.0f);
            break;
        case 8:
            synth.channelSetPan(channel, float(b) / 255.0f);
            break;
        case 9:
            synth.setMaxVoices(a);
            break;
        case 10:
            synth.reset();
            break;
        default:
            renderChecked(synth, buffer, 1 + (a | ((b & 1) << 7)));
            break;
        }
    }
    renderChecked(synth, buffer, 256);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto synth = corvilane::sf2::Synth::loadFromMemory(data, size);
    if (synth == nullptr)
        return 0;
    synth->setOutput(22050, 0.0f);
    std::vector<float> buffer(2 * 300);
    const int presets = synth->getPresetCount() < 4 ? synth->getPresetCount() : 4;
    for (int p = 0; p < presets; ++p)
    {
        const auto& header = synth->getPreset(p);
        synth->channelSetBankPreset(p, header.bank, header.program);
        for (int key : {0, 60, 127})
            synth->channelNoteOn(p, key, key == 60 ? 1.0f : 0.3f);
        renderChecked(*synth, buffer, 300);
        synth->channelSetPitchWheel(p, 16383);
        synth->channelController(p, 1, 127);
        synth->channelController(p, 64, 127);
        renderChecked(*synth, buffer, 299);
        for (int key : {0, 60, 127})
            synth->channelNoteOff(p, key);
        synth->channelController(p, 64, 0);
        renderChecked(*synth, buffer, 300);
    }
    synth->channelController(0, 120, 0);
    synth->reset();
    renderChecked(*synth, buffer, 256);

    // The script: whatever follows the RIFF chunk.
    const std::size_t riffEnd = 8 + (std::size_t(data[4]) | (std::size_t(data[5]) << 8) |
                                     (std::size_t(data[6]) << 16) | (std::size_t(data[7]) << 24));
    if (riffEnd < size)
        runScript(*synth, buffer, data + riffEnd, size - riffEnd);
    return 0;
}
