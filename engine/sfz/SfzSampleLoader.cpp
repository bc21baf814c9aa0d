#include "engine/sfz/SfzSampleLoader.h"

#include "engine/sfz/SfzGenerators.h"
#include "engine/sfz/SfzWavRateRepair.h"
#include "support/DebugLog.h"

#include <cmath>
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

// True when the header's length is one the file can really back, checked before anything is
// allocated for it.
bool lengthIsPlausible(const juce::AudioFormatReader& reader, const juce::AudioFormat* format,
                       const juce::File& file, int channelsKept)
{
    const juce::int64 frames = reader.lengthInSamples;
    if (frames < 1 || frames > maxSfzSampleFrames)
        return false;

    const juce::int64 fileBytes = file.getSize();
    if (isUncompressedFormat(format))
    {
        // Uncompressed audio has to be in the file, byte for byte.
        const auto bytesPerFrame = static_cast<juce::int64>(reader.numChannels) *
                                   static_cast<juce::int64>(juce::jmax(1u, reader.bitsPerSample / 8));
        if (frames > fileBytes / juce::jmax<juce::int64>(1, bytesPerFrame))
            return false;
    }
    else if (frames / maxCompressedFramesPerByte > fileBytes)
    {
        return false;
    }

    // Whatever the format says, never ask for more than half of the machine's memory for one sample.
    const auto memoryMegabytes = static_cast<juce::int64>(juce::SystemStats::getMemorySizeInMegabytes());
    const juce::int64 bytesNeeded = frames * channelsKept * static_cast<juce::int64>(sizeof(float));
    return memoryMegabytes <= 0 || bytesNeeded <= memoryMegabytes * 1024 * 1024 / 2;
}

// The first loop of a WAV's smpl chunk, as JUCE's reader hands it on. The chunk gives the loop's last
// frame; the sampler's loop end is the frame after it.
void readStoredLoop(const juce::AudioFormatReader& reader, LoadedSample& sample)
{
    const auto& metadata = reader.metadataValues;
    if (metadata.getValue("NumSampleLoops", "0").getIntValue() < 1)
        return;

    const auto start = metadata.getValue("Loop0Start", "-1").getLargeIntValue();
    const auto last = metadata.getValue("Loop0End", "-1").getLargeIntValue();
    if (start < 0 || last < start || last >= reader.lengthInSamples)
        return;

    sample.loopStart = static_cast<int>(start);
    sample.loopEnd = static_cast<int>(last + 1);
}

// Float files can carry NaN or infinity; one such frame would poison the whole mix downstream.
void replaceNonFiniteValues(juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* data = buffer.getWritePointer(channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(data[i]))
                data[i] = 0.0f;
    }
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

bool decodeSfzSample(juce::AudioFormatManager& formatManager, const juce::File& file, LoadedSample& sampleOut,
                     juce::String& errorOut)
{
    ScopedDebugTimer timer("loadAudioSample " + file.getFullPathName());

    if (formatManager.getNumKnownFormats() == 0)
    {
        errorOut = unsupportedMessage(file);
        return false;
    }

    const juce::AudioFormat* format = nullptr;
    const auto reader = openReader(formatManager, file, format);
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > maxChannels)
    {
        errorOut = unsupportedMessage(file);
        return false;
    }

    const int channels = reader->numChannels >= 2 ? 2 : 1;
    if (!lengthIsPlausible(*reader, format, file, channels))
    {
        errorOut = notLoadedMessage(file);
        return false;
    }

    const int frames = static_cast<int>(reader->lengthInSamples);
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    try
    {
        buffer = std::make_shared<juce::AudioBuffer<float>>(channels, frames);
    }
    catch (const std::bad_alloc&)
    {
        errorOut = notLoadedMessage(file);
        return false;
    }

    if (!reader->read(buffer.get(), 0, frames, 0, true, channels == 2))
    {
        errorOut = notReadMessage(file);
        return false;
    }
    if (reader->usesFloatingPointData)
        replaceNonFiniteValues(*buffer);

    const double rate = reader->sampleRate;
    sampleOut = {};
    readStoredLoop(*reader, sampleOut);
    sampleOut.sampleData = std::move(buffer);
    sampleOut.sourceSampleRate = (rate > 0.0 && std::isfinite(rate)) ? rate : 44100.0;
    errorOut.clear();
    return true;
}

bool SfzSampleCache::get(const juce::File& file, LoadedSample& sampleOut, juce::String& errorOut)
{
    std::string key = file.getFullPathName().toStdString();
    if (const auto found = samples.find(key); found != samples.end())
    {
        sampleOut = found->second;
        return true;
    }

    LoadedSample decoded;
    if (!decodeSfzSample(formats, file, decoded, errorOut))
        return false;

    sampleOut = decoded;
    samples.emplace(std::move(key), std::move(decoded));
    return true;
}

LoadedSample reverseSfzSample(const LoadedSample& sample)
{
    LoadedSample reversed = sample;
    if (sample.sampleData == nullptr)
        return reversed;

    const auto& source = *sample.sampleData;
    const int length = source.getNumSamples();
    auto buffer = std::make_shared<juce::AudioBuffer<float>>(source.getNumChannels(), length);
    for (int channel = 0; channel < source.getNumChannels(); ++channel)
    {
        const float* from = source.getReadPointer(channel);
        float* to = buffer->getWritePointer(channel);
        for (int i = 0; i < length; ++i)
            to[i] = from[length - 1 - i];
    }

    reversed.sampleData = std::move(buffer);
    if (sample.hasLoop())
    {
        reversed.loopStart = length - sample.loopEnd;
        reversed.loopEnd = length - sample.loopStart;
    }
    return reversed;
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

    if (!region.reverse)
        return get(region.sampleFile, sampleOut, errorOut);

    std::string key = region.sampleFile.getFullPathName().toStdString();
    if (const auto found = reversedSamples.find(key); found != reversedSamples.end())
    {
        sampleOut = found->second;
        return true;
    }

    LoadedSample forward;
    if (!get(region.sampleFile, forward, errorOut))
        return false;
    sampleOut = reverseSfzSample(forward);
    reversedSamples.emplace(std::move(key), sampleOut);
    return true;
}
