#include "engine/sfz/SfzSampleLoader.h"

#include "engine/sfz/SfzFrameReading.h"
#include "engine/sfz/SfzGenerators.h"
#include "engine/sfz/SfzWavRateRepair.h"
#include "support/DebugLog.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// A compressed stream cannot expand without bound: even pure digital silence in FLAC (the best
// case of the formats read here) needs a few bytes per block of at most 65535 frames. A header that
// claims more frames per byte of file than this is lying, and trusting it would allocate gigabytes
// for a file of a few kilobytes.
constexpr juce::int64 maxCompressedFramesPerByte = 16384;

// JUCE's WAV and AIFF readers copy through a fixed buffer of a few kilobytes and never finish a read
// whose single frame is larger than that; no real sample comes near this many channels.
constexpr unsigned int maxChannels = 64;

juce::String unsupportedMessage(const juce::File& file)
{
    return "The sample format is unsupported: " + file.getFileName();
}

juce::String notLoadedMessage(const juce::File& file)
{
    return "The sample could not be loaded: " + file.getFileName();
}

juce::String notReadMessage(const juce::File& file)
{
    return "The sample could not be read: " + file.getFileName();
}

bool isUncompressedFormat(const juce::AudioFormat* format)
{
    return dynamic_cast<const juce::WavAudioFormat*>(format) != nullptr ||
           dynamic_cast<const juce::AiffAudioFormat*>(format) != nullptr;
}

std::unique_ptr<juce::AudioFormatReader> openReader(juce::AudioFormatManager& formatManager,
                                                    const juce::File& file,
                                                    const juce::AudioFormat*& formatOut)
{
    for (int index = 0; index < formatManager.getNumKnownFormats(); ++index)
    {
        auto* format = formatManager.getKnownFormat(index);
        if (!format->canHandleFile(file))
            continue;

        auto stream = std::make_unique<juce::FileInputStream>(file);
        if (!stream->openedOk())
            continue;

        if (auto* reader = format->createReaderFor(stream.release(), true))
        {
            formatOut = format;
            return std::unique_ptr<juce::AudioFormatReader>(reader);
        }
    }

    // A WAV that only failed because its header gives 0 Hz is read as 44100 Hz audio.
    for (int index = 0; index < formatManager.getNumKnownFormats(); ++index)
    {
        auto* format = formatManager.getKnownFormat(index);
        if (dynamic_cast<juce::WavAudioFormat*>(format) == nullptr || !format->canHandleFile(file))
            continue;

        if (auto stream = openWavWithZeroRateRepaired(file))
        {
            if (auto* reader = format->createReaderFor(stream.release(), true))
            {
                formatOut = format;
                return std::unique_ptr<juce::AudioFormatReader>(reader);
            }
        }
        break;
    }

    return nullptr;
}

// Where the audio of an uncompressed file starts: the WAV data chunk's or the AIFF sound chunk's first
// byte, found by walking the chunk list; 0 when the walk finds neither.
juce::int64 audioDataStart(const juce::File& file)
{
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return 0;
    char header[12] = {};
    if (stream.read(header, 12) != 12)
        return 0;
    const bool riff = std::memcmp(header, "RIFF", 4) == 0;
    const bool aiff = std::memcmp(header, "FORM", 4) == 0;
    if (!riff && !aiff)
        return 0;

    // A few hundred chunks at most: a file of nothing but tiny chunks cannot make the walk long.
    for (int chunk = 0; chunk < 512 && !stream.isExhausted(); ++chunk)
    {
        char id[4] = {};
        if (stream.read(id, 4) != 4)
            return 0;
        const auto size =
            static_cast<juce::int64>(riff ? static_cast<juce::uint32>(stream.readInt())
                                          : static_cast<juce::uint32>(stream.readIntBigEndian()));
        const juce::int64 body = stream.getPosition();
        if (riff && std::memcmp(id, "data", 4) == 0)
            return body;
        if (aiff && std::memcmp(id, "SSND", 4) == 0)
            return body + 8 +
                   static_cast<juce::uint32>(stream.readIntBigEndian()); // after offset, block size
        if (!stream.setPosition(body + size + (size & 1)))
            return 0;
    }
    return 0;
}

// The frames the sampler plays of the file, checked before anything is allocated for them; 0 when the
// header's length is one the file cannot back.
juce::int64 playableFrames(const juce::AudioFormatReader& reader, const juce::AudioFormat* format,
                           const juce::File& file, int channelsKept, SfzSampleWidth width)
{
    juce::int64 frames = reader.lengthInSamples;
    if (frames < 1 || frames > maxSfzSampleFrames)
        return 0;

    const juce::int64 fileBytes = file.getSize();
    if (isUncompressedFormat(format))
    {
        // Uncompressed audio has to be in the file, byte for byte: a file cut short (a copy that did
        // not finish, a header written before the recording ended) plays what it holds.
        const auto bytesPerFrame = static_cast<juce::int64>(reader.numChannels) *
                                   static_cast<juce::int64>(juce::jmax(1u, reader.bitsPerSample / 8));
        const juce::int64 held =
            (fileBytes - audioDataStart(file)) / juce::jmax<juce::int64>(1, bytesPerFrame);
        frames = juce::jmin(frames, held);
        if (frames < 1)
            return 0;
    }
    else if (frames / maxCompressedFramesPerByte > fileBytes)
    {
        return 0;
    }

    // Whatever the format says, never ask for more than half of the machine's memory for one sample.
    const auto memoryMegabytes = static_cast<juce::int64>(juce::SystemStats::getMemorySizeInMegabytes());
    const juce::int64 bytesNeeded = frames * channelsKept * sfzBytesPerValue(width);
    if (memoryMegabytes > 0 && bytesNeeded > memoryMegabytes * 1024 * 1024 / 2)
        return 0;
    return frames;
}

// The first loop of a WAV's smpl chunk, as JUCE's reader hands it on. The chunk gives the loop's last
// frame; the sampler's loop end is the frame after it.
void readStoredLoop(const juce::AudioFormatReader& reader, juce::int64 frames, SfzSampleInfo& info)
{
    const auto& metadata = reader.metadataValues;
    if (metadata.getValue("NumSampleLoops", "0").getIntValue() < 1)
        return;

    const auto start = metadata.getValue("Loop0Start", "-1").getLargeIntValue();
    const auto last = metadata.getValue("Loop0End", "-1").getLargeIntValue();
    if (start < 0 || last < start || last >= frames)
        return;

    info.loopStart = static_cast<int>(start);
    info.loopEnd = static_cast<int>(last + 1);
}

} // namespace

void registerSfzSampleFormats(juce::AudioFormatManager& formatManager)
{
    formatManager.registerFormat(new juce::WavAudioFormat(), true);
    formatManager.registerFormat(new juce::AiffAudioFormat(), false);
    formatManager.registerFormat(new juce::FlacAudioFormat(), false);
    formatManager.registerFormat(new juce::OggVorbisAudioFormat(), false);
    formatManager.registerFormat(new juce::MP3AudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> openSfzSampleReader(juce::AudioFormatManager& formatManager,
                                                             const juce::File& file)
{
    const juce::AudioFormat* format = nullptr;
    return openReader(formatManager, file, format);
}

namespace
{
bool openChecked(juce::AudioFormatManager& formatManager, const juce::File& file,
                 std::unique_ptr<juce::AudioFormatReader>& readerOut, SfzSampleInfo& info,
                 juce::String& errorOut)
{
    if (formatManager.getNumKnownFormats() == 0)
    {
        errorOut = unsupportedMessage(file);
        return false;
    }

    const juce::AudioFormat* format = nullptr;
    readerOut = openReader(formatManager, file, format);
    if (readerOut == nullptr || readerOut->numChannels < 1 || readerOut->numChannels > maxChannels)
    {
        errorOut = unsupportedMessage(file);
        return false;
    }

    info = {};
    info.channels = readerOut->numChannels >= 2 ? 2 : 1;
    info.width = sfzSampleWidthFor(*readerOut);
    const juce::int64 frames = playableFrames(*readerOut, format, file, info.channels, info.width);
    if (frames < 1)
    {
        errorOut = notLoadedMessage(file);
        return false;
    }
    info.frames = static_cast<int>(frames);
    const double rate = readerOut->sampleRate;
    info.sourceSampleRate = (rate > 0.0 && std::isfinite(rate)) ? rate : 44100.0;
    info.fileBytes = file.getSize();
    readStoredLoop(*readerOut, frames, info);
    return true;
}
} // namespace

bool probeSfzSample(juce::AudioFormatManager& formatManager, const juce::File& file, SfzSampleInfo& infoOut,
                    juce::String& errorOut)
{
    ScopedDebugTimer timer("checkAudioSample " + file.getFullPathName());
    std::unique_ptr<juce::AudioFormatReader> reader;
    return openChecked(formatManager, file, reader, infoOut, errorOut);
}

bool decodeSfzSample(juce::AudioFormatManager& formatManager, const juce::File& file, LoadedSample& sampleOut,
                     juce::String& errorOut, const SfzSampleRequest& request)
{
    const int headFrames = request.headFrames;
    const bool reversed = request.reversed;
    ScopedDebugTimer timer("loadAudioSample " + file.getFullPathName());

    std::unique_ptr<juce::AudioFormatReader> reader;
    SfzSampleInfo info;
    if (!openChecked(formatManager, file, reader, info, errorOut))
        return false;

    const int head = headFrames < 0 ? info.frames : juce::jmin(headFrames, info.frames);
    std::shared_ptr<SfzSampleData> data;
    try
    {
        data = std::make_shared<SfzSampleData>(info.width, info.channels, info.frames, head);
    }
    catch (const std::bad_alloc&)
    {
        errorOut = notLoadedMessage(file);
        return false;
    }

    // A reversed sample's head is the file's tail, backwards.
    SfzFrameDestination destination{info.width, info.channels, {}};
    for (int channel = 0; channel < info.channels; ++channel)
        destination.channelData[channel] =
            visitSfzSampleWidth(info.width,
                                [&](auto* tag) -> void*
                                { return data->channelData<std::remove_pointer_t<decltype(tag)>>(channel); });
    SfzFrameScratch scratch;
    if (!readSfzFrames(*reader, reversed ? info.frames - head : 0, head, reversed, destination, scratch))
    {
        errorOut = notReadMessage(file);
        return false;
    }

    if (data->isStreamed())
    {
        data->stream.file = file;
        data->stream.reversed = reversed;
        data->stream.fileBytes = info.fileBytes;
        data->stream.streamIndex = request.streamIndex;
    }

    sampleOut = {};
    sampleOut.sourceSampleRate = info.sourceSampleRate;
    if (info.loopStart >= 0 && info.loopEnd > info.loopStart)
    {
        // Backwards, the stored loop is mirrored with the audio.
        sampleOut.loopStart = reversed ? info.frames - info.loopEnd : info.loopStart;
        sampleOut.loopEnd = reversed ? info.frames - info.loopStart : info.loopEnd;
    }
    sampleOut.sampleData = std::move(data);
    errorOut.clear();
    return true;
}

std::string SfzSampleCache::keyFor(const juce::File& file, bool reversed)
{
    // A character no path holds tells the reversed copy apart.
    return file.getFullPathName().toStdString() + (reversed ? std::string(1, '\0') : std::string());
}

SfzSampleCache::Entry& SfzSampleCache::probedEntry(const juce::File& file, bool reversed)
{
    return samples[keyFor(file, reversed)];
}

bool SfzSampleCache::probeRegion(const ParsedSfzRegion& region, juce::String& errorOut)
{
    if (region.generator != SfzGenerator::none)
        return true;

    auto& entry = probedEntry(region.sampleFile, region.reverse);
    if (!entry.probed)
    {
        const auto other = samples.find(keyFor(region.sampleFile, !region.reverse));
        if (other != samples.end() && other->second.probed)
            entry.info = other->second.info;
        else if (!probeSfzSample(formats, region.sampleFile, entry.info, errorOut))
            return false;
        entry.probed = true;
    }

    // A looping region must never reach past what memory holds while it loops: its loop comes from
    // memory, so a sustained note needs no disk at all.
    const auto& info = entry.info;
    const bool storedLoop = info.loopStart >= 0 && info.loopEnd > info.loopStart;
    const bool loops =
        region.loopMode == SfzLoopMode::loopContinuous || (storedLoop && !region.loopModeWritten);
    if (!loops)
        return true;
    int needed = info.frames;
    if (!region.reverse)
    {
        const int loopEnd = region.loopEnd >= 0 ? region.loopEnd : info.loopEnd;
        if (loopEnd > 0)
            needed = juce::jmin(info.frames, loopEnd);
    }
    else
    {
        // Backwards the loop ends where it started forwards.
        const int loopStart = region.loopStart >= 0 ? region.loopStart : info.loopStart;
        if (loopStart >= 0)
            needed = info.frames - juce::jmin(info.frames, loopStart);
    }
    entry.framesNeeded = juce::jmax(entry.framesNeeded, needed);
    return true;
}

bool SfzSampleCache::probe(const std::vector<ParsedSfzRegion>& regions, juce::String& errorOut)
{
    for (const auto& region : regions)
        if (!probeRegion(region, errorOut))
            return false;
    return true;
}

juce::int64 SfzSampleCache::decodedBytes() const noexcept
{
    juce::int64 bytes = 0;
    for (const auto& [key, entry] : samples)
        bytes += entry.info.decodedBytes();
    return bytes;
}

void SfzSampleCache::streamWithPreload(double seconds) noexcept
{
    streaming = true;
    preloadSeconds = juce::jmax(0.0, seconds);
}

bool SfzSampleCache::getForRegion(const ParsedSfzRegion& region, LoadedSample& sampleOut,
                                  juce::String& errorOut)
{
    if (region.generator != SfzGenerator::none)
    {
        auto& generated = generators[static_cast<int>(region.generator)];
        if (generated.sampleData == nullptr)
            generated = makeSfzGeneratorSample(region.generator);
        sampleOut = generated;
        return true;
    }

    if (!probeRegion(region, errorOut))
        return false;
    auto& entry = probedEntry(region.sampleFile, region.reverse);
    if (entry.sample.sampleData == nullptr)
    {
        int head = -1;
        if (streaming)
        {
            // At least one frame past the head keeps the interpolation's second frame in reach.
            const auto preloadFrames =
                static_cast<int>(std::ceil(preloadSeconds * entry.info.sourceSampleRate)) + 1;
            head = juce::jmax(preloadFrames, entry.framesNeeded);
        }
        const SfzSampleRequest request{head, region.reverse, static_cast<int>(streamed.size())};
        if (!decodeSfzSample(formats, region.sampleFile, entry.sample, errorOut, request))
            return false;
        if (entry.sample.sampleData->isStreamed())
            streamed.push_back(entry.sample.sampleData);
    }
    sampleOut = entry.sample;
    return true;
}
