#include "sf2/CompressedSamples.h"

#include "sf2/OggVorbisDecoder.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <utility>

namespace corvilane::sf2
{

namespace
{
struct Stream
{
    std::uint32_t byteStart = 0, byteEnd = 0;
    std::uint64_t frameLimit = 0;
    VorbisDecodeResult result = VorbisDecodeResult::Undecodable;
    DecodedVorbis decoded;
};

// Limits are handed out in file order before any decoding starts, so which sample a hostile file
// loses does not depend on which thread finishes first. Streams that do not overlap never run out
// of bytes, since theirs add up to at most the size of smpl; only overlapping ones can.
void assignFrameLimits(std::vector<Stream>& streams, std::uint64_t sampleDataBytes)
{
    std::uint64_t bytesLeft = sampleDataBytes;
    for (Stream& stream : streams)
    {
        const std::uint64_t bytes = std::min<std::uint64_t>(stream.byteEnd - stream.byteStart, bytesLeft);
        bytesLeft -= bytes;
        stream.frameLimit = std::min(bytes * kMaxFramesPerCompressedByte, kMaxFramesPerStream);
    }
}

void decodeStream(ByteReader& reader, std::uint64_t sampleDataOffset, Stream& stream,
                  std::vector<unsigned char>& bytes) noexcept
{
    if (stream.frameLimit == 0)
    {
        stream.result = VorbisDecodeResult::TooLong;
        return;
    }
    try
    {
        bytes.resize(stream.byteEnd - stream.byteStart);
    }
    catch (...)
    {
        stream.result = VorbisDecodeResult::Undecodable;
        return;
    }
    if (!reader.read(sampleDataOffset + stream.byteStart, bytes.data(), bytes.size()))
        stream.result = VorbisDecodeResult::Undecodable;
    else
        stream.result = decodeOggVorbis(bytes.data(), bytes.size(), stream.frameLimit, stream.decoded);
}

// Runs every stream through decodeStream on max(1, cores - 1) threads that take the next stream
// as they finish one. Should no thread start, the calling thread does the work itself.
void decodeAll(ByteReader& reader, std::uint64_t sampleDataOffset, std::vector<Stream>& streams)
{
    std::atomic<std::size_t> next{0};
    const auto work = [&]() noexcept
    {
        std::vector<unsigned char> bytes;
        for (std::size_t i = next++; i < streams.size(); i = next++)
            decodeStream(reader, sampleDataOffset, streams[i], bytes);
    };
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t threadCount = std::min<std::size_t>(streams.size(), cores > 1 ? cores - 1 : 1);
    std::vector<std::thread> workers;
    try
    {
        workers.reserve(threadCount);
        for (std::size_t i = 0; i < threadCount; ++i)
            workers.emplace_back(work);
    }
    catch (...)
    {
        // Whatever threads did start take their share of the queue.
    }
    if (workers.empty())
        work();
    for (std::thread& worker : workers)
        worker.join();
}

// A sample name as a log line can show it: control bytes would break the line.
std::string printableName(const std::string& name)
{
    std::string printable = name;
    for (char& c : printable)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return printable;
}

void disableSample(SoundFontData& font, const CompressedSampleRef& ref, const char* reason)
{
    font.samples[ref.sampleIndex].playable = false;
    font.loadWarnings.push_back("The compressed sample \"" + printableName(ref.name) + "\" " + reason +
                                "; it plays as silence.");
}
} // namespace

void decodeCompressedSamples(ByteReader& reader, std::uint64_t sampleDataOffset,
                             std::uint64_t sampleDataBytes, const std::vector<CompressedSampleRef>& refs,
                             SoundFontData& font)
{
    // Headers that share a byte range share its decoded frames: a stream is decoded once, however
    // many headers name it.
    std::vector<Stream> streams;
    std::vector<std::size_t> streamOfRef(refs.size());
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> streamOfRange;
    for (std::size_t i = 0; i < refs.size(); ++i)
    {
        const auto range = std::make_pair(refs[i].byteStart, refs[i].byteEnd);
        const auto found = streamOfRange.emplace(range, streams.size());
        if (found.second)
        {
            streams.emplace_back();
            streams.back().byteStart = range.first;
            streams.back().byteEnd = range.second;
        }
        streamOfRef[i] = found.first->second;
    }
    assignFrameLimits(streams, sampleDataBytes);
    decodeAll(reader, sampleDataOffset, streams);

    font.decodedStreams.resize(streams.size());
    for (std::size_t i = 0; i < streams.size(); ++i)
        font.decodedStreams[i] = std::move(streams[i].decoded.frames);

    for (std::size_t i = 0; i < refs.size(); ++i)
    {
        const CompressedSampleRef& ref = refs[i];
        const Stream& stream = streams[streamOfRef[i]];
        const std::vector<std::int16_t>& frames = font.decodedStreams[streamOfRef[i]];
        SampleHeader& sample = font.samples[ref.sampleIndex];
        if (stream.result == VorbisDecodeResult::TooLong)
        {
            disableSample(font, ref, "claims more frames than its size allows");
            continue;
        }
        if (stream.result != VorbisDecodeResult::Decoded)
        {
            disableSample(font, ref, "could not be decoded");
            continue;
        }
        if (sample.loopStart > frames.size() || sample.loopEnd > frames.size())
        {
            disableSample(font, ref, "decodes to fewer frames than its loop needs");
            continue;
        }
        sample.decodedFrames = frames.data();
        sample.start = 0;
        sample.end = static_cast<std::uint32_t>(frames.size());
        sample.sampleRate = stream.decoded.sampleRate;
    }
}

} // namespace corvilane::sf2
