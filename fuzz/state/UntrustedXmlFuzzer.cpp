// libFuzzer target for the untrusted-XML reader alone, thousands of times faster than the whole
// processor: any text must be read or refused without a crash, a hang or a sanitizer report, and
// what it reads must write as text that reads again (line ends in text may change: JUCE writes a
// carriage return in text as it is, and reading makes it a line feed).

#include "support/UntrustedXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto element = UntrustedXml::parse(reinterpret_cast<const char*>(data), size))
    {
        const auto text = element->toString();
        if (UntrustedXml::parse(text.toRawUTF8(), text.getNumBytesAsUTF8()) == nullptr)
            std::abort();
    }
    return 0;
}
