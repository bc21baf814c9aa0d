#include "sf2/ByteReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace corvilane::sf2
{

MemoryByteReader::MemoryByteReader(const void* data, std::size_t size) noexcept
    : bytes(static_cast<const unsigned char*>(data)), byteCount(data != nullptr ? size : 0)
{
}

bool MemoryByteReader::read(std::uint64_t offset, void* destination, std::size_t count) noexcept
{
    if (offset > byteCount || count > byteCount - offset)
        return false;
    if (count > 0)
        std::memcpy(destination, bytes + offset, count);
    return true;
}

std::unique_ptr<FileByteReader> FileByteReader::open(const std::string& path) noexcept
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    {
        ::close(descriptor);
        return nullptr;
    }
    std::unique_ptr<FileByteReader> reader(
        new (std::nothrow) FileByteReader(descriptor, static_cast<std::uint64_t>(info.st_size)));
    if (reader == nullptr)
        ::close(descriptor);
    return reader;
}

FileByteReader::~FileByteReader()
{
    ::close(fd);
}

bool FileByteReader::read(std::uint64_t offset, void* destination, std::size_t count) noexcept
{
    if (offset > fileSize || count > fileSize - offset)
        return false;
    auto* out = static_cast<unsigned char*>(destination);
    while (count > 0)
    {
        // Large sample chunks arrive in several pieces; a short read is not an error.
        const std::size_t piece = count < (std::size_t(1) << 30) ? count : (std::size_t(1) << 30);
        const ssize_t got = ::pread(fd, out, piece, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace corvilane::sf2
