#include "library/LibraryStateWriter.h"

#include "library/LibraryXmlNames.h"

#include <array>
#include <charconv>
#include <string>

namespace LibraryStateWriter
{
namespace
{
// The characters juce::XmlElement writes as they are; every other one becomes an entity or a
// character reference.
constexpr std::array<bool, 128> makeSafeCharacters()
{
    std::array<bool, 128> safe{};
    for (int c = 'a'; c <= 'z'; ++c)
        safe[(size_t)c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        safe[(size_t)c] = true;
    for (int c = '0'; c <= '9'; ++c)
        safe[(size_t)c] = true;
    for (const char c : std::string_view(" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
        safe[(size_t)(unsigned char)c] = true;
    return safe;
}
constexpr auto safeCharacters = makeSafeCharacters();

// The indented element layout of juce::XmlElement's default text format, written as it goes into
// a buffer that is handed to the stream in large blocks.
class XmlTextStream
{
public:
    explicit XmlTextStream(juce::OutputStream& destination) : stream(destination)
    {
        buffer.reserve(flushSize + 4096);
        buffer += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    }

    void startElement(const juce::Identifier& tag)
    {
        if (!open.empty())
        {
            auto& parent = open.back();
            if (!parent.hasChildren)
                buffer.push_back('>');
            parent.hasChildren = true;
            buffer += "\r\n";
        }
        const auto indentation = open.size() * 2;
        buffer.append(indentation, ' ');
        buffer.push_back('<');
        const auto name = tag.getCharPointer().getAddress();
        buffer += name;
        open.push_back({tag, indentation, false});
        attributeIndentation = indentation + tag.toString().length() + 1;
        lineLength = 0;
    }

    void attribute(const juce::Identifier& name, const juce::String& value)
    {
        const auto start = beginAttribute(name);
        appendEscaped(value);
        endAttribute(start);
    }

    void attribute(const juce::Identifier& name, int value)
    {
        const auto start = beginAttribute(name);
        char digits[16];
        buffer.append(digits, std::to_chars(digits, digits + sizeof(digits), value).ptr);
        endAttribute(start);
    }

    void endElement()
    {
        const auto element = open.back();
        open.pop_back();
        if (element.hasChildren)
        {
            buffer += "\r\n";
            buffer.append(element.indentation, ' ');
            buffer += "</";
            buffer += element.tag.getCharPointer().getAddress();
            buffer.push_back('>');
        }
        else
        {
            buffer += "/>";
        }
        if (open.empty())
            buffer += "\r\n";
        flushIfFull();
    }

    bool finish()
    {
        flush();
        return ok;
    }

private:
    struct OpenElement
    {
        juce::Identifier tag;
        size_t indentation;
        bool hasChildren;
    };

    size_t beginAttribute(const juce::Identifier& name)
    {
        // The line is wrapped before an attribute once the ones already on it pass the length.
        if (lineLength > wrapLength)
        {
            buffer += "\r\n";
            buffer.append(attributeIndentation, ' ');
            lineLength = 0;
        }
        const auto start = buffer.size();
        buffer.push_back(' ');
        buffer += name.getCharPointer().getAddress();
        buffer += "=\"";
        return start;
    }

    void endAttribute(size_t start)
    {
        buffer.push_back('"');
        lineLength += buffer.size() - start;
    }

    // As juce::XmlElement escapes an attribute value: character by character, line breaks too.
    void appendEscaped(const juce::String& text)
    {
        auto character = text.getCharPointer();
        for (;;)
        {
            const auto c = (juce::uint32)character.getAndAdvance();
            if (c == 0)
                break;
            if (c < 128 && safeCharacters[c])
            {
                buffer.push_back((char)c);
                continue;
            }
            switch (c)
            {
            case '&':
                buffer += "&amp;";
                break;
            case '"':
                buffer += "&quot;";
                break;
            case '>':
                buffer += "&gt;";
                break;
            case '<':
                buffer += "&lt;";
                break;
            default:
            {
                char digits[16];
                buffer += "&#";
                buffer.append(digits, std::to_chars(digits, digits + sizeof(digits), (int)c).ptr);
                buffer.push_back(';');
            }
            }
        }
    }

    void flushIfFull()
    {
        if (buffer.size() >= flushSize)
            flush();
    }

    void flush()
    {
        if (ok && !buffer.empty())
            ok = stream.write(buffer.data(), buffer.size());
        buffer.clear();
    }

    static constexpr size_t wrapLength = 60;
    static constexpr size_t flushSize = 256 * 1024;

    juce::OutputStream& stream;
    std::string buffer;
    std::vector<OpenElement> open;
    size_t attributeIndentation = 0;
    size_t lineLength = 0;
    bool ok = true;
};

void writePresets(XmlTextStream& xml, const SharedPresetList& presets)
{
    xml.startElement(LibraryXmlNames::presetList);
    for (const auto& preset : presets)
    {
        xml.startElement(LibraryXmlNames::preset);
        xml.attribute(LibraryXmlNames::selectedBank, preset.bank);
        xml.attribute(LibraryXmlNames::selectedProgram, preset.program);
        xml.attribute(LibraryXmlNames::presetIndex, preset.presetIndex);
        xml.attribute(LibraryXmlNames::presetName, preset.name);
        xml.endElement();
    }
    xml.endElement();
}
} // namespace

bool writeState(juce::OutputStream& stream, int editorTheme, bool freeBundleRecommendationDismissed,
                const std::vector<ImportedSoundFont>& libraries,
                const std::vector<FavoriteInstrument>& favorites, SfzStreamingPreference streaming)
{
    XmlTextStream xml(stream);
    xml.startElement(LibraryXmlNames::stateRoot);
    xml.attribute(LibraryXmlNames::editorTheme, editorTheme);
    xml.attribute(LibraryXmlNames::freeBundleRecommendationDismissed,
                  freeBundleRecommendationDismissed ? 1 : 0);
    xml.attribute(LibraryXmlNames::sfzStreamThresholdMB, streaming.thresholdMegabytes);
    xml.attribute(LibraryXmlNames::sfzPreloadMs, streaming.preloadMilliseconds);

    xml.startElement(LibraryXmlNames::importedLibraries);
    for (const auto& library : libraries)
    {
        xml.startElement(LibraryXmlNames::importedLibrary);
        xml.attribute(LibraryXmlNames::identifier, library.identifier);
        xml.attribute(LibraryXmlNames::displayName, library.displayName);
        xml.attribute(LibraryXmlNames::storedFilePath, library.storedFilePath);
        xml.attribute(LibraryXmlNames::isIncludedContent, library.isIncludedContent ? 1 : 0);
        writePresets(xml, library.presets);
        xml.endElement();
    }
    xml.endElement();

    xml.startElement(LibraryXmlNames::favoriteInstruments);
    for (const auto& favorite : favorites)
    {
        xml.startElement(LibraryXmlNames::favoriteInstrument);
        xml.attribute(LibraryXmlNames::libraryIdentifier, favorite.libraryIdentifier);
        xml.attribute(LibraryXmlNames::selectedBank, favorite.bank);
        xml.attribute(LibraryXmlNames::selectedProgram, favorite.program);
        xml.endElement();
    }
    xml.endElement();

    xml.endElement();
    return xml.finish();
}
} // namespace LibraryStateWriter
