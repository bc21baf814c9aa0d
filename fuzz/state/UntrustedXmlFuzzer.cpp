// libFuzzer target for the untrusted-XML reader alone, thousands of times faster than the whole
// processor: any text must be read or refused without a crash, a hang or a sanitizer report, and
// what it reads must write and read back to the same text.

#include "support/UntrustedXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto element = UntrustedXml::parse(reinterpret_cast<const char*>(data), size))
    {
        const auto text = element->toString();
        const auto again = UntrustedXml::parse(text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (again == nullptr || again->toString() != text)
            std::abort();
    }
    return 0;
}
