// libFuzzer target for the SFZ parser: the input is the text of an SFZ file. Include expansion, the
// tokeniser, header scopes and region finalisation run from memory with every file "existing", then the
// finished regions are checked against the ranges the engine relies on. The raw bytes also go straight
// to the tokeniser (which never sees invalid UTF-8 through JUCE) and to the note and number readers.
// What parsed is then played: its controller modulation on its own, and its generator regions through
// the sampler with notes, controllers and pitch bends taken from the same bytes.

#include "engine/sfz/SfzParser.h"
#include "engine/sfz/SfzTokeniser.h"
#include "fuzz/sfz/SfzPlayback.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

// Every file exists and holds the input, so "#include x/a.sfz" inside the input recurses into itself
// through ever longer paths. After a few reads the files come back empty, which keeps each run cheap
// while still reaching nested includes.
class FuzzFileSystem final : public SfzFileSystem
{
public:
    explicit FuzzFileSystem(juce::String textToServe) : text(std::move(textToServe)) {}

    bool isExistingFile(const juce::File&) const override { return true; }

    bool readText(const juce::File&, size_t maxBytes, juce::String& textOut) const override
    {
        textOut = readsLeft-- > 0 ? text : juce::String();
        return textOut.getNumBytesAsUTF8() <= maxBytes;
    }

private:
    juce::String text;
    mutable int readsLeft = 4;
};

void require(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "region out of range: %s\n", what);
        std::abort();
    }
}

bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

void checkRegion(const ParsedSfzRegion& r)
{
    constexpr double any = 3.5e38;
    require(within(r.loKey, 0, 127) && within(r.hiKey, 0, 127), "key range");
    require(within(r.pitchKeycenter, 0, 127), "key centre");
    require(within(r.loVel, 1, 127) && within(r.hiVel, r.loVel, 127), "velocity range");
    require(within(r.loRand, 0, 1) && within(r.hiRand, r.loRand, 1), "random range");
    require(r.offset >= 0 && r.group >= 0 && r.offBy >= 0 && r.seqLength >= 0 && r.seqPosition >= 0,
            "negative count");
    require(within(r.gain, 0, any) && within(r.pan, -1, 1), "gain or pan");
    require(within(r.ampegAttack, 0, any) && within(r.ampegDecay, 0, any) && within(r.ampegSustain, 0, 1) &&
                within(r.ampegRelease, 0.001f, any),
            "envelope");
    require(within(r.tune, -any, any) && within(r.pitchKeytrack, -any, any) &&
                within(r.ampVeltrack, -any, any),
            "pitch or velocity tracking");
    require((int)r.loopMode >= 0 && (int)r.loopMode <= 2 && (int)r.trigger >= 0 && (int)r.trigger <= 1,
            "mode");
    require(within(r.delay, 0, 100) && within(r.delayRandom, 0, 100) && within(r.ampRandom, 0, 24) &&
                within(r.width, -100, 100) && within(r.position, -100, 100) && r.offsetRandom >= 0,
            "sample, level or pan extras");
    require(within(r.ampKeycenter, 0, 127) && within(r.panKeycenter, 0, 127), "key centres");
    require(r.ampVelcurve.empty() || r.ampVelcurve.size() == 128, "velocity curve");
    for (auto gain : r.ampVelcurve)
        require(std::isfinite(gain), "velocity curve value");
    const auto& controls = r.controls;
    require(within(controls.sustainCc, 0, 127) && within(controls.rtDecay, 0, 200) &&
                controls.groupPolyphony >= 0 && controls.polyphony >= 0,
            "pedals, release decay or polyphony");
    for (int value : {controls.xfinLokey, controls.xfinHikey, controls.xfoutLokey, controls.xfoutHikey,
                      controls.xfinLovel, controls.xfinHivel, controls.xfoutLovel, controls.xfoutHivel})
        require(within(value, 0, 127), "crossfade range");
    require(controls.modulations.count >= 0 &&
                controls.modulations.count <= SfzControllerModulations::capacity,
            "modulation count");
    // 12000: the deepest any target goes (the cents of an LFO's or an envelope's depth).
    for (const auto& entry : controls.modulations)
        require(within(entry.depth, -12000, 12000) && within(entry.smoothSeconds, 0, 10) &&
                    entry.low <= 127 && entry.high <= 127 && entry.controller <= 127,
                "modulation entry");
    // A generator needs no file; every other region names one.
    require((r.generator != SfzGenerator::none) == r.sampleFile.getFullPathName().isEmpty(), "sample file");
}

// Plays controller events taken from the input's bytes (controller number, value) through every
// region's controller modulation, a control step at a time, with the curves the document defines: the
// level, balance and pitch must stay finite and in range whatever the file and the controllers say.
void playControllers(const ParsedSfzDocument& document, const uint8_t* data, size_t size)
{
    SfzModulationCurves curves;
    for (auto& curve : document.curves)
        curves.set(curve.index, curve.values);

    for (auto& region : document.regions)
    {
        const auto& modulations = region.controls.modulations;
        if (modulations.empty())
            continue;
        std::array<std::uint8_t, 128> controllers{};
        SfzVoiceModulation voice;
        auto sums = voice.start(modulations, controllers.data(), curves);
        for (size_t i = 0; i + 1 < size && i < 256; i += 2)
        {
            controllers[data[i] & 0x7F] = data[i + 1] & 0x7F;
            sums = voice.step(modulations, controllers.data(), curves, 32.0f / 48000.0f);
            const float gain = sums.gain();
            require(std::isfinite(gain) && gain >= 0.0f && std::isfinite(sums.panPercent) &&
                        std::isfinite(sums.pitchCents) && sums.crossfadeGain >= 0.0f &&
                        sums.crossfadeGain <= 1.0f,
                    "controller modulation");
        }
    }
}

// The plain byte-by-byte reading of the comment rule, to check the parser's quicker search against.
std::string_view referenceStripComment(std::string_view line)
{
    bool insideQuotes = false;

    for (size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] == '"')
            insideQuotes = !insideQuotes;
        else if (!insideQuotes && line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/')
            return line.substr(0, i);
    }

    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Decoded exactly as a file on disk is (UTF-16 with a byte order mark, UTF-8, else Windows-1252).
    auto text = juce::String::createStringFromData(data, (int)size);

    FuzzFileSystem fileSystem(text);
    ParsedSfzDocument document;
    juce::String error;

    if (parseSfzDocument(juce::File("/fuzz/instrument.sfz"), fileSystem, document, error))
    {
        require(error.isEmpty() && !document.regions.empty(), "success without regions");

        for (auto& region : document.regions)
            checkRegion(region);

        for (auto& curve : document.curves)
            for (auto value : curve.values)
                require(std::isfinite(value), "curve value");

        playControllers(document, data, size);
        playSfzDocument(document, data, size);
    }
    else
    {
        require(error.isNotEmpty(), "failure without a message");
    }

    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    require(stripSfzComment(bytes).size() == referenceStripComment(bytes).size(), "comment stripping");
    std::vector<SfzToken> tokens;
    tokeniseSfzLine(trimSfzWhitespace(stripSfzComment(bytes)), tokens);

    for (auto& token : tokens)
    {
        require(token.text.data() >= bytes.data() && token.text.data() + token.text.size() <= bytes.end(),
                "token outside its line");
        require(token.value.empty() || (token.value.data() >= bytes.data() &&
                                        token.value.data() + token.value.size() <= bytes.end()),
                "value outside its line");
    }

    auto note = parseMidiNote(text);
    require(note >= 0 && note <= 127, "note");
    auto number = readSfzNumber(text);
    require(!std::isnan(number), "number");
    readSfzInteger(bytes);
    return 0;
}
