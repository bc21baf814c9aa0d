#pragma once

// Random-access byte source under the SoundFont parser. The parser only ever asks for small
// header reads plus one large read straight into the final sample buffer, so a file can be
// loaded without ever holding the whole file in memory twice.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace corvilane::sf2
{

class ByteReader
{
public:
    virtual ~ByteReader() = default;

    // Total number of bytes available.
    virtual std::uint64_t size() const noexcept = 0;

    // Copies byteCount bytes starting at offset into destination. False when any requested byte lies
    // beyond size() or the underlying read fails; destination is then unspecified. Safe to call
    // from several threads at once: compressed samples are read by the threads that decode them.
    virtual bool read(std::uint64_t offset, void* destination, std::size_t byteCount) noexcept = 0;
};

// Reads from a caller-owned block of memory (no copy; the block must outlive the reader).
class MemoryByteReader final : public ByteReader
{
public:
    MemoryByteReader(const void* data, std::size_t size) noexcept;
    std::uint64_t size() const noexcept override { return byteCount; }
    bool read(std::uint64_t offset, void* destination, std::size_t count) noexcept override;

private:
    const unsigned char* bytes;
    std::size_t byteCount;
};

// Reads a file through positional reads; never maps or buffers the whole file.
class FileByteReader final : public ByteReader
{
public:
    // Null when the file cannot be opened or is not a regular file.
    static std::unique_ptr<FileByteReader> open(const std::string& path) noexcept;
    ~FileByteReader() override;

    std::uint64_t size() const noexcept override { return fileSize; }
    bool read(std::uint64_t offset, void* destination, std::size_t count) noexcept override;

private:
    FileByteReader(int descriptor, std::uint64_t size) noexcept : fd(descriptor), fileSize(size) {}
    int fd;
    std::uint64_t fileSize;
};

} // namespace corvilane::sf2
