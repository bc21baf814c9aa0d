#include "library/RegularFileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Closes a descriptor on every way out.
struct ScopedDescriptor
{
    explicit ScopedDescriptor(int descriptorToOwn) : descriptor(descriptorToOwn) {}
    ~ScopedDescriptor()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

    // Closes now and reports the result: on some file systems a failed write shows up only here.
    bool closeNow()
    {
        const int result = ::close(descriptor);
        descriptor = -1;
        return result == 0;
    }

    int descriptor;
};

bool writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Blocks small enough that a cancelled import of a huge sample stops within a few milliseconds.
constexpr size_t copyBlockBytes = 4 << 20;

bool reportBlock(const CopyProgress& progress, ssize_t bytes)
{
    return !progress || progress(static_cast<juce::int64>(bytes));
}

bool copyWithReadAndWrite(int input, int output, const CopyProgress& progress)
{
    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        const ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(output, buffer.data(), static_cast<size_t>(got)) || !reportBlock(progress, got))
            return false;
    }
}

// The kernel copies between the two files without passing the bytes through user space (and may
// share extents on file systems that can). Falls back to read/write where it is not available.
bool copyContents(int input, int output, const CopyProgress& progress)
{
#if defined(__linux__)
    bool copiedAnything = false;
    for (;;)
    {
        const ssize_t copied = ::copy_file_range(input, nullptr, output, nullptr, copyBlockBytes, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
        {
            copiedAnything = true;
            if (!reportBlock(progress, copied))
                return false;
            continue;
        }
        if (errno == EINTR)
            continue;
        const bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
        if (!unsupported || copiedAnything)
            return false;
        return copyWithReadAndWrite(input, output, progress);
    }
#else
    return copyWithReadAndWrite(input, output, progress);
#endif
}
} // namespace

bool isRegularFile(const juce::File& file)
{
    struct stat status;
    return file.getFullPathName().isNotEmpty() && ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

bool copyRegularFile(const juce::File& source, const juce::File& destination)
{
    return copyRegularFileReporting(source, destination, {});
}

bool copyRegularFileReporting(const juce::File& source, const juce::File& destination,
                              const CopyProgress& progress)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer; the type is then checked on
    // the open descriptor, so nothing can swap the file between the check and the read.
    ScopedDescriptor input(::open(source.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (input.descriptor < 0)
        return false;

    struct stat status;
    if (::fstat(input.descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    ::fcntl(input.descriptor, F_SETFL, ::fcntl(input.descriptor, F_GETFL) & ~O_NONBLOCK);

    const juce::String destinationPath = destination.getFullPathName();
    ScopedDescriptor output(
        ::open(destinationPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (output.descriptor < 0)
        return false;

    if (!copyContents(input.descriptor, output.descriptor, progress) || !output.closeNow())
    {
        ::unlink(destinationPath.toRawUTF8());
        return false;
    }
    return true;
}
