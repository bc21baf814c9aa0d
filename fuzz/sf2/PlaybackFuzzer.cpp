// Load-then-play fuzzer: when the bytes load, every preset (up to a few) plays low, middle and
// high notes with controllers moving, is released and rendered out. The output must stay finite.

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
    return 0;
}
