// libFuzzer target for the untrusted-XML reader alone, thousands of times faster than the whole
// processor: any text must be read or refused without a crash, a hang or a sanitizer report, and
// what it reads must write as text that reads again (line ends in text may change: JUCE writes a
// carriage return in text as it is, and reading makes it a line feed). The in-place reading of a
// parsed document, which the library state file goes through, must accept exactly what the
// element reading accepts and read the library lists from it the same way.

#include "library/Favorites.h"
#include "library/LibraryStateFile.h"
#include "support/UntrustedXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const auto element = UntrustedXml::parse(text, size);
    const auto document = UntrustedXml::parseDocument(text, size);
    if ((element == nullptr) != (document == nullptr))
        std::abort();
    if (element == nullptr)
        return 0;

    const auto written = element->toString();
    if (UntrustedXml::parse(written.toRawUTF8(), written.getNumBytesAsUTF8()) == nullptr)
        std::abort();

    const auto inPlace = LibraryStateFile::readLibraries(document->getRoot(), {});
    const auto fromElements = LibraryStateFile::readLibraries(*element, {});
    if (inPlace.has_value() != fromElements.has_value() ||
        (inPlace.has_value() && inPlace->size() != fromElements->size()))
        std::abort();
    for (std::size_t index = 0; inPlace.has_value() && index < inPlace->size(); ++index)
    {
        const auto& a = (*inPlace)[index];
        const auto& b = (*fromElements)[index];
        if (a.identifier != b.identifier || a.displayName != b.displayName ||
            a.presets.size() != b.presets.size())
            std::abort();
        for (std::size_t preset = 0; preset < a.presets.size(); ++preset)
            if (a.presets[preset].bank != b.presets[preset].bank ||
                a.presets[preset].program != b.presets[preset].program ||
                a.presets[preset].presetIndex != b.presets[preset].presetIndex ||
                a.presets[preset].name != b.presets[preset].name)
                std::abort();
    }
    const auto favoritesInPlace = Favorites::readFavorites(document->getRoot());
    const auto favoritesFromElements = Favorites::readFavorites(*element);
    if (favoritesInPlace.has_value() != favoritesFromElements.has_value() ||
        (favoritesInPlace.has_value() && favoritesInPlace->size() != favoritesFromElements->size()))
        std::abort();
    return 0;
}
