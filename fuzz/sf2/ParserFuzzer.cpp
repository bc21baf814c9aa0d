// Parser fuzzer: any bytes go through a full load and a header-only scan. Neither may crash, read
// out of bounds or hang, and when the load succeeds the scan must have found the same table.

#include "sf2/Sf2Synth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using corvilane::sf2::PresetHeader;
    using corvilane::sf2::Synth;
    std::vector<PresetHeader> scanned;
    const bool scanOk = Synth::scanPresetsFromMemory(data, size, scanned);
    auto synth = Synth::loadFromMemory(data, size);
    if (synth == nullptr)
        return 0;
    if (!scanOk || std::size_t(synth->getPresetCount()) != scanned.size())
        std::abort();
    for (int i = 0; i < synth->getPresetCount(); ++i)
    {
        const PresetHeader& p = synth->getPreset(i);
        if (p.bank != scanned[std::size_t(i)].bank || p.program != scanned[std::size_t(i)].program ||
            p.name != scanned[std::size_t(i)].name || p.name.size() > 20)
            std::abort();
        if (i > 0)
        {
            const PresetHeader& q = synth->getPreset(i - 1);
            if (q.bank > p.bank || (q.bank == p.bank && q.program > p.program))
                std::abort();
        }
    }
    return 0;
}
