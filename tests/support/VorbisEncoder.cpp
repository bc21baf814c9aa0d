/*
 * Turns 16-bit mono frames into one complete Ogg Vorbis stream held in memory. The three header
 * packets go in first and are flushed onto pages of their own. Audio is then fed in passes of at
 * most 1024 frames, scaled to -1..1. Each analysis block goes through bitrate management into
 * packets and then pages, all appended to one byte vector. A final pass with zero frames ends the
 * stream before every libvorbis and libogg state is cleared.
 */
#include "support/VorbisEncoder.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstring>
#include <stdexcept>

namespace corvilane::test
{

namespace
{
void appendPage(const ogg_page& page, std::vector<std::uint8_t>& out)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

std::vector<std::uint8_t> encodeOggVorbis(const std::vector<std::int16_t>& frames, int sampleRate,
                                          float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Only the info struct exists at this point, so it is the only state to clear before throwing.
    if (vorbis_encode_init_vbr(&info, 1, sampleRate, quality) != 0)
    {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder refused the settings");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::vector<std::uint8_t> out;
    ogg_packet identification, commentPacket, setup;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &commentPacket, &setup);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &setup);
    ogg_page page;
    // Flushing here makes audio packets start on a fresh page after the headers.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page, out);

    constexpr std::size_t chunk = 1024;
    // The bound is <= so one extra pass runs with n == 0. For 2500 frames the passes take 1024,
    // 1024, 452 and then 0 frames. Empty input goes straight to the zero pass and yields a stream
    // with headers only.
    for (std::size_t done = 0; done <= frames.size();)
    {
        const std::size_t n = std::min(chunk, frames.size() - done);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
                buffer[0][i] = float(frames[done + i]) / 32768.0f;
        }
        // The zero-frame call also lets blockout drain the blocks still held back, which the loop
        // below collects before the break.
        vorbis_analysis_wrote(&dsp, static_cast<int>(n)); // 0 ends the stream
        done += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    appendPage(page, out);
            }
        }
        if (n == 0)
            break;
    }
    // pageout keeps back a partly filled page, so this flush writes the stream's last page.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(page, out);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

} // namespace corvilane::test
