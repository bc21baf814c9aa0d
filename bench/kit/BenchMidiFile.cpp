#include "BenchMidiFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace corvilane::bench
{

namespace
{
struct RawEvent
{
    std::uint64_t tick;
    int order;
    bool tempo;
    std::uint32_t microsPerBeat;
    MidiEvent event;
};

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
} // namespace

bool readMidiFile(const std::string& path, std::vector<MidiEvent>& events)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd")
        return false;
    const int trackCount = (b[10] << 8) | b[11];
    const int division = (b[12] << 8) | b[13];
    if (division <= 0 || (division & 0x8000) != 0)
        return false;
    std::vector<RawEvent> raw;
    std::size_t pos = 8 + be32(&b[4]);
    int order = 0;
    for (int t = 0; t < trackCount && pos + 8 <= b.size(); ++t)
    {
        const std::size_t end = std::min(b.size(), pos + 8 + be32(&b[pos + 4]));
        std::size_t p = pos + 8;
        pos = end;
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        auto varLen = [&](std::uint32_t& v)
        {
            v = 0;
            for (int i = 0; i < 4 && p < end; ++i)
            {
                const std::uint8_t c = b[p++];
                v = (v << 7) | (c & 0x7f);
                if ((c & 0x80) == 0)
                    return true;
            }
            return false;
        };
        while (p < end)
        {
            std::uint32_t delta;
            if (!varLen(delta))
                break;
            tick += delta;
            if (p >= end)
                break;
            std::uint8_t status = b[p];
            if (status & 0x80)
                ++p;
            else
                status = running;
            if (status == 0xff)
            {
                if (p >= end)
                    break;
                const std::uint8_t type = b[p++];
                std::uint32_t length;
                if (!varLen(length) || p + length > end)
                    break;
                if (type == 0x51 && length == 3)
                    raw.push_back({tick,
                                   order++,
                                   true,
                                   (std::uint32_t(b[p]) << 16) | (std::uint32_t(b[p + 1]) << 8) | b[p + 2],
                                   {}});
                p += length;
                continue;
            }
            if (status == 0xf0 || status == 0xf7)
            {
                std::uint32_t length;
                if (!varLen(length))
                    break;
                p += length;
                continue;
            }
            running = status;
            const int kind = status & 0xf0;
            const int size = (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
            if (p + std::size_t(size) > end)
                break;
            MidiEvent e;
            e.status = status;
            e.data1 = b[p];
            e.data2 = size == 2 ? b[p + 1] : 0;
            p += std::size_t(size);
            raw.push_back({tick, order++, false, 0, e});
        }
    }
    std::stable_sort(raw.begin(), raw.end(),
                     [](const RawEvent& a, const RawEvent& c) { return a.tick < c.tick; });
    double seconds = 0;
    std::uint64_t lastTick = 0;
    double secondsPerTick = 0.5 / division;
    events.clear();
    for (const RawEvent& r : raw)
    {
        seconds += double(r.tick - lastTick) * secondsPerTick;
        lastTick = r.tick;
        if (r.tempo)
        {
            secondsPerTick = r.microsPerBeat / 1e6 / division;
            continue;
        }
        MidiEvent e = r.event;
        e.seconds = seconds;
        events.push_back(e);
    }
    return true;
}

} // namespace corvilane::bench
