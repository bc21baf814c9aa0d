// Writes a handful of small, well-formed SoundFonts as the fuzzers' starting corpus: each one
// exercises a different corner of the format (global zones, modulators, stereo pairs, 24-bit
// data, loops and offsets, exclusive classes, compressed samples).
//   sf2_make_seeds OUTPUT_FOLDER

#include "support/Sf2Writer.h"
#include "support/VorbisEncoder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace corvilane::test;

namespace
{
void save(const std::string& folder, const char* name, const Sf2File& file)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
}

Sf2File layered()
{
    Sf2Writer w;
    const int a = w.addSample("a", sineFrames(120, 30), 10, 110);
    const int b = w.addSample("b", sineFrames(90, 15), 0, 90, 22050, 72, -12);
    Sf2Zone global{{gen(34, -3000), gen(36, -2000), gen(37, 300), gen(8, 9000), gen(9, 100)},
                   {{0x0502, 48, 960, 0, 0}, {0x0081 | 2, 8, -2400, 0, 0}},
                   -1};
    Sf2Zone low{{rangeGen(43, 0, 63), gen(54, 1), gen(17, -200), gen(5, 50), gen(22, -500)}, {}, a};
    Sf2Zone high{{rangeGen(43, 64, 127), rangeGen(44, 0, 100), gen(54, 3), gen(7, 300), gen(26, -4000)},
                 {{0x020e, 61, 100, 0x0010, 0}},
                 b};
    const int instrument = w.addInstrument({"layer", {global, low, high}});
    Sf2Zone presetGlobal{{gen(51, 2), gen(48, 50)}, {{0x0503, 17, 200, 0, 2}}, -1};
    w.addPreset({"Layered", 3, 0, {presetGlobal, Sf2Zone{{rangeGen(43, 20, 100)}, {}, instrument}}});
    w.addPreset({"Again", 1, 0, {Sf2Zone{{gen(52, -50)}, {}, instrument}}});
    return w.build();
}

Sf2File stereo()
{
    Sf2Writer w;
    const int l = w.addSample("L", sineFrames(100, 25), 0, 100);
    const int r = w.addSample("R", sineFrames(100, 25), 0, 100);
    w.sampleHeader(l).type = 4;
    w.sampleHeader(l).link = std::uint16_t(r);
    w.sampleHeader(r).type = 2;
    w.sampleHeader(r).link = std::uint16_t(l);
    const int instrument = w.addInstrument(
        {"st", {Sf2Zone{{gen(17, -500), gen(54, 1)}, {}, l}, Sf2Zone{{gen(17, 500), gen(54, 1)}, {}, r}}});
    w.addPreset({"Stereo", 0, 0, {Sf2Zone{{}, {}, instrument}}});
    return w.build();
}

Sf2File drums24()
{
    Sf2Writer w;
    const int hat = w.addSample("hat", sineFrames(80, 7), 0, 80);
    const int open = w.addSample("open", sineFrames(80, 9), 20, 60);
    w.setLowBytes(std::vector<std::uint8_t>(80 + 46 + 80 + 46, 0x35));
    w.setVersion(2, 4);
    const int kit = w.addInstrument(
        {"kit",
         {Sf2Zone{{rangeGen(43, 42, 42), gen(57, 1), gen(0, 5), gen(1, -5)}, {}, hat},
          Sf2Zone{{rangeGen(43, 46, 46), gen(57, 1), gen(54, 1), gen(2, 3), gen(3, -3), gen(58, 50)},
                  {},
                  open}}});
    w.addPreset({"Drums", 0, 128, {Sf2Zone{{}, {}, kit}}});
    return w.build();
}
// Compressed banks: every stream costs a few kilobytes of codec headers, so each seed holds one,
// encoded at the lowest quality and rate.
std::vector<std::uint8_t> smallStream(std::size_t frames, double period)
{
    return encodeOggVorbis(sineFrames(frames, period), 8000, -0.1f);
}

// A compressed looped tone beside an uncompressed one-shot, without pad bytes.
Sf2File mixedCompressed()
{
    Sf2Writer w;
    const int packed = w.addCompressedSample("packed", smallStream(400, 20), 40, 360, 8000);
    const int plain = w.addSample("plain", sineFrames(60, 12), 0, 0);
    const int instrument = w.addInstrument({"mix",
                                            {Sf2Zone{{rangeGen(43, 0, 63), gen(54, 1)}, {}, packed},
                                             Sf2Zone{{rangeGen(43, 64, 127)}, {}, plain}}});
    w.addPreset({"Mixed", 0, 0, {Sf2Zone{{}, {}, instrument}}});
    w.setPadOddChunks(false);
    return w.build();
}

// Both halves of a stereo pair naming one compressed stream.
Sf2File sharedStereoCompressed()
{
    Sf2Writer w;
    const int left = w.addCompressedSample("L", smallStream(300, 15), 0, 300, 8000);
    Sf2SampleHeader rightHeader = w.sampleHeader(left);
    rightHeader.name = "R";
    const int right = w.addSampleHeader(rightHeader);
    w.sampleHeader(left).type = 0x14;
    w.sampleHeader(left).link = std::uint16_t(right);
    w.sampleHeader(right).type = 0x12;
    w.sampleHeader(right).link = std::uint16_t(left);
    const int instrument = w.addInstrument(
        {"st",
         {Sf2Zone{{gen(17, -500), gen(54, 1)}, {}, left}, Sf2Zone{{gen(17, 500), gen(54, 1)}, {}, right}}});
    w.addPreset({"Stereo", 0, 0, {Sf2Zone{{}, {}, instrument}}});
    return w.build();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    save(folder, "sine.sf2", simpleSineFont(64, 16));
    save(folder, "oneshot.sf2", simpleSineFont(48, 12, false, {gen(38, -8000), gen(56, 50)}));
    save(folder, "layered.sf2", layered());
    save(folder, "stereo.sf2", stereo());
    save(folder, "drums24.sf2", drums24());
    save(folder, "mixed.sf3", mixedCompressed());
    save(folder, "stereo.sf3", sharedStereoCompressed());
    // The same kit followed by a short script of channel messages for the playback fuzzer:
    // hi-hats choking each other, a held chord under the pedal, a bend, a reset.
    Sf2File scripted = drums24();
    const std::uint8_t script[] = {0x09, 42, 200, 0x09, 46, 200, 0xb0, 40, 0, 0x09, 42, 90, 0x29, 64, 127,
                                   0x19, 42, 0,   0x39, 0,  127, 0xb0, 60, 0, 0x29, 64, 0,  0xa0, 0,  0};
    scripted.bytes.insert(scripted.bytes.end(), std::begin(script), std::end(script));
    save(folder, "drums24-script.sf2", scripted);
    return 0;
}
