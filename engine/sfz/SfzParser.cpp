#include "engine/sfz/SfzParser.h"
#include "engine/sfz/SfzFlexOpcodes.h"

#include "engine/sfz/SfzTokeniser.h"
#include "support/DebugLog.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

namespace
{

namespace Slot = SfzOpcodeSlot;

class LocalSfzFileSystem final : public SfzFileSystem
{
public:
    bool isExistingFile(const juce::File& file) const override { return file.existsAsFile(); }

    bool readText(const juce::File& file, size_t maxBytes, juce::String& text) const override
    {
        text = {};
        juce::FileInputStream stream(file);

        if (!stream.openedOk())
            return true;

        auto length = stream.getTotalLength();

        if (length < 0 || (juce::uint64)length > (juce::uint64)maxBytes)
            return false;

        // Reading no more than the length seen now keeps a file that grows meanwhile within bounds.
        juce::MemoryBlock data;
        stream.readIntoMemoryBlock(data, (ssize_t)length);
        text = juce::String::createStringFromData(data.getData(), (int)data.getSize());
        return true;
    }
};

// juce::String never holds a NUL, so strlen finds its end, and faster than JUCE's own byte count.
std::string_view utf8View(const juce::String& text)
{
    return text.toRawUTF8();
}

juce::String stringFromUtf8(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), (int)text.size());
}

char toAsciiLowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

void toAsciiLowerCase(std::string_view text, std::string& lowerCase)
{
    lowerCase.assign(text);

    for (auto& c : lowerCase)
        c = toAsciiLowerCase(c);
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view lowerCasePrefix)
{
    if (text.size() < lowerCasePrefix.size())
        return false;

    for (size_t i = 0; i < lowerCasePrefix.size(); ++i)
        if (toAsciiLowerCase(text[i]) != lowerCasePrefix[i])
            return false;

    return true;
}

bool isQuote(juce::juce_wchar c)
{
    return c == '"' || c == '\'';
}

// Removes one pair of matching single or double quotes around the text.
std::string_view withoutSurroundingQuotes(std::string_view text)
{
    if (text.size() >= 2 && text.front() == text.back() && isQuote(text.front()))
        return text.substr(1, text.size() - 2);

    return text;
}

juce::String withoutSurroundingQuotes(const juce::String& text)
{
    auto length = text.length();

    if (length >= 2 && text[0] == text[length - 1] && isQuote(text[0]))
        return text.substring(1, length - 1);

    return text;
}

juce::String normaliseReference(const juce::String& reference)
{
    return withoutSurroundingQuotes(reference.trim()).replaceCharacter('\\', '/');
}

// An absolute path as UTF-8 without its trailing slash, so that the root is "".
std::string withoutTrailingSlash(const juce::File& folder)
{
    std::string path(folder.getFullPathName().toRawUTF8());

    while (!path.empty() && path.back() == '/')
        path.pop_back();

    return path;
}

// Descends from an absolute path into a relative one, honouring "." and ".." as juce::File::getChildFile
// does (never above the root). JUCE's own clean-up of "." and ".." is quadratic in the number of
// segments, which a hostile file could turn into minutes of loading; this is linear.
void descendInto(std::string& absolute, std::string_view relative)
{
    for (size_t start = 0; start <= relative.size();)
    {
        auto end = std::min(relative.find('/', start), relative.size());
        auto segment = relative.substr(start, end - start);

        if (segment == "..")
            absolute.erase(std::min(absolute.rfind('/'), absolute.size()));
        else if (!segment.empty() && segment != ".")
            absolute.append("/").append(segment);

        start = end + 1;
    }
}

// Where a path starts: the root for "/x", this user's home folder for "~" and "~/x" (and for "~name",
// which JUCE would look up as another user's home: a file from the internet has no business asking for
// that), otherwise the given folder. Returns the rest of the path.
std::string_view startPath(std::string& absolute, std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        absolute.clear();
    else if (!path.empty() && path.front() == '~')
        absolute = withoutTrailingSlash(juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    else
        return path;

    return path.substr(1);
}

// Splits at CR, LF and CR LF alike, calling lineFound with each line's text.
template <typename LineFound> bool forEachLine(std::string_view text, LineFound&& lineFound)
{
    size_t lineStart = 0;

    for (size_t pos = 0; pos < text.size(); ++pos)
    {
        if (text[pos] != '\r' && text[pos] != '\n')
            continue;

        if (!lineFound(text.substr(lineStart, pos - lineStart)))
            return false;

        if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
            ++pos;

        lineStart = pos + 1;
    }

    return lineStart >= text.size() || lineFound(text.substr(lineStart));
}

class IncludeExpander
{
public:
    IncludeExpander(const SfzFileSystem& fileSystemToUse, juce::StringArray& linesOut, SfzPathSet& expanded,
                    std::vector<juce::File>& required, SfzPathSet& requiredKnown, juce::String& error)
        : fileSystem(fileSystemToUse), lines(linesOut), expandedPaths(expanded), requiredFiles(required),
          requiredPaths(requiredKnown), errorOut(error)
    {
    }

    bool expand(const juce::File& file, int depth)
    {
        if (!expandedPaths.insert(file.getFullPathName()).second)
            return true;

        if (!fileSystem.isExistingFile(file))
            return fail("The selected SFZ file does not exist.");

        addUniqueFile(requiredFiles, requiredPaths, file);

        juce::String text;

        if (!fileSystem.readText(file, bytesLeft, text))
            return fail("The SFZ and its includes are too large to load: " + file.getFileName());

        auto utf8 = utf8View(text);
        bytesLeft -= std::min(bytesLeft, utf8.size());

        if (text.isEmpty())
            return fail("The selected SFZ file is empty.");

        return forEachLine(utf8, [&](std::string_view line) { return expandLine(file, line, depth); });
    }

private:
    bool expandLine(const juce::File& file, std::string_view line, int depth)
    {
        static constexpr std::string_view includeDirective = "#include";
        static constexpr std::string_view defineDirective = "#define";
        auto content = trimSfzWhitespace(stripSfzComment(line));

        if (startsWithIgnoringAsciiCase(content, defineDirective))
            return define(file, content.substr(defineDirective.size()));

        std::string substituted;

        if (!defines.empty() && line.find('$') != std::string_view::npos)
        {
            if (!substitute(file, line, substituted))
                return false;

            line = substituted;
            content = trimSfzWhitespace(stripSfzComment(line));
        }

        if (!startsWithIgnoringAsciiCase(content, includeDirective))
        {
            lines.add(stringFromUtf8(line));
            return true;
        }

        auto path = trimSfzWhitespace(content.substr(includeDirective.size()));
        path = trimSfzWhitespace(withoutSurroundingQuotes(path));

        if (path.empty())
            return fail("Encountered an empty #include in " + file.getFileName() + ".");

        if (depth >= maxSfzIncludeDepth)
            return fail("Includes are nested too deeply in " + file.getFileName() + ".");

        return expand(resolveSfzReference(file, {}, stringFromUtf8(path)), depth + 1);
    }

    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    // "#define $NAME value": the value is substituted itself when defined, so a definition can build on
    // earlier ones and no substitution ever has to recurse.
    bool define(const juce::File& file, std::string_view rest)
    {
        rest = trimSfzWhitespace(rest);

        if (rest.empty() || rest.front() != '$')
            return true; // not a definition this player understands; nothing to apply

        size_t nameEnd = 1;
        while (nameEnd < rest.size() && isNameChar(rest[nameEnd]))
            ++nameEnd;

        if (nameEnd == 1)
            return true;

        std::string name(rest.substr(1, nameEnd - 1));
        auto value = trimSfzWhitespace(rest.substr(nameEnd));
        std::string substituted;

        if (!defines.empty() && value.find('$') != std::string_view::npos)
        {
            if (!substitute(file, value, substituted))
                return false;

            value = substituted;
        }

        if (value.size() > maxSfzDefineValueBytes)
            return fail("A #define value is too long in " + file.getFileName() + ".");

        longestDefineName = std::max(longestDefineName, name.size());
        defines[std::move(name)] = std::string(value);
        return true;
    }

    // Replaces every $NAME that names a definition; the longest defined name wins where names share a
    // beginning ($VEL and $VELO). Unknown names stay as written.
    bool substitute(const juce::File& file, std::string_view text, std::string& out)
    {
        out.clear();
        size_t copiedUpTo = 0;

        for (auto dollar = text.find('$'); dollar != std::string_view::npos;
             dollar = text.find('$', dollar + 1))
        {
            size_t nameEnd = dollar + 1;
            while (nameEnd < text.size() && nameEnd - dollar - 1 < longestDefineName &&
                   isNameChar(text[nameEnd]))
                ++nameEnd;

            for (; nameEnd > dollar + 1; --nameEnd)
            {
                auto found = defines.find(std::string(text.substr(dollar + 1, nameEnd - dollar - 1)));

                if (found == defines.end())
                    continue;

                if (++substitutions > maxSfzDefineSubstitutions)
                    return fail("Too many #define substitutions in " + file.getFileName() + ".");

                if (found->second.size() > bytesLeft)
                    return fail("The SFZ and its includes are too large to load: " + file.getFileName());

                bytesLeft -= found->second.size();
                out.append(text.substr(copiedUpTo, dollar - copiedUpTo)).append(found->second);
                copiedUpTo = nameEnd;
                dollar = nameEnd - 1;
                break;
            }
        }

        out.append(text.substr(copiedUpTo));
        return true;
    }

    bool fail(const juce::String& message)
    {
        errorOut = message;
        return false;
    }

    const SfzFileSystem& fileSystem;
    juce::StringArray& lines;
    SfzPathSet& expandedPaths;
    std::vector<juce::File>& requiredFiles;
    SfzPathSet& requiredPaths;
    juce::String& errorOut;
    size_t bytesLeft = maxSfzTextBytes;
    std::unordered_map<std::string, std::string> defines;
    size_t longestDefineName = 0;
    int substitutions = 0;
};

// The opcodes given in one scope. Each known opcode's value is also reachable by slot, so a region can
// gather its values from the enclosing scopes in a fixed number of steps however many opcodes those
// scopes hold; amp_velcurve_N points and the numbered controller opcodes are kept apart the same way.
struct ScopeOpcodes
{
    OpcodeMap opcodes;
    SfzOpcodeValues values{};
    std::vector<std::pair<int, const juce::String*>> velcurvePoints;
    std::vector<std::pair<SfzControllerOpcodeName, const juce::String*>> controllerOpcodes;
    std::vector<std::pair<SfzFlexOpcodeName, const juce::String*>> flexOpcodes;
    std::vector<std::pair<SfzModulationOpcodeName, const juce::String*>> modulationOpcodes;

    void clear()
    {
        opcodes.clear();
        values.fill(nullptr);
        velcurvePoints.clear();
        controllerOpcodes.clear();
        flexOpcodes.clear();
        modulationOpcodes.clear();
    }

    // False for an opcode the player does not know.
    bool store(const std::string& lowerCaseKey, juce::String value)
    {
        auto slot = findSfzOpcodeSlot(lowerCaseKey);
        // Map nodes never move, so the slot may point at the stored value until the next clear().
        auto& stored = opcodes[slot >= 0 ? getSfzOpcodeName(slot) : stringFromUtf8(lowerCaseKey)];
        stored = std::move(value);

        if (slot >= 0)
        {
            values[(size_t)slot] = &stored;
            return true;
        }

        if (auto point = findSfzVelcurvePoint(lowerCaseKey); point >= 0)
        {
            velcurvePoints.emplace_back(point, &stored);
            return true;
        }

        if (auto controllerOpcode = findSfzControllerOpcode(lowerCaseKey);
            controllerOpcode.kind != SfzControllerOpcode::none)
        {
            controllerOpcodes.emplace_back(controllerOpcode, &stored);
            return true;
        }

        if (auto flexOpcode = findSfzFlexOpcode(lowerCaseKey); flexOpcode.kind != SfzFlexOpcodeKind::none)
        {
            flexOpcodes.emplace_back(flexOpcode, &stored);
            return true;
        }

        if (auto modulationOpcode = findSfzModulationOpcode(lowerCaseKey);
            modulationOpcode.field != SfzModulationField::none)
        {
            modulationOpcodes.emplace_back(modulationOpcode, &stored);
            return true;
        }

        return false;
    }
};

// A <curve> header being read: curve_index and the points v000..v127 given so far.
struct CurveInProgress
{
    bool open = false;
    int index = -1;
    std::array<juce::String, 128> points;
    std::array<const juce::String*, 128> given{};

    void start()
    {
        open = true;
        index = -1;
        given.fill(nullptr);
    }

    // False for an opcode that curves do not have.
    bool store(std::string_view key, std::string_view value)
    {
        if (key == "curve_index")
        {
            index = std::clamp(readSfzInteger(value), 0, 255);
            return true;
        }

        if (key.size() < 2 || key.size() > 4 || key.front() != 'v')
            return false;

        int point = 0;
        for (auto c : key.substr(1))
        {
            if (c < '0' || c > '9')
                return false;
            point = point * 10 + (c - '0');
        }

        if (point > 127)
            return false;

        points[(size_t)point] = stringFromUtf8(value);
        given[(size_t)point] = &points[(size_t)point];
        return true;
    }
};

// A group= number names one polyphony group wherever its regions are written: the polyphony a header
// gives it limits every region of that number, also those under headers that give none (the last
// header to give one decides).
void shareGroupPolyphony(std::vector<ParsedSfzRegion>& regions)
{
    std::unordered_map<int, int> limits;
    for (const auto& region : regions)
        if (region.group > 0 && region.controls.groupPolyphony > 0)
            limits[region.group] = region.controls.groupPolyphony;
    if (limits.empty())
        return;

    for (auto& region : regions)
    {
        const auto found = region.group > 0 ? limits.find(region.group) : limits.end();
        if (found == limits.end())
            continue;
        region.controls.groupPolyphony = found->second;
        region.controls.polyphonyGroup = region.group;
    }
}

class ScopeParser
{
public:
    ScopeParser(const juce::File& topLevel, const SfzFileSystem& fileSystemToUse,
                ParsedSfzDocument& documentOut, SfzPathSet& requiredKnown, juce::String& error)
        : topLevelFile(topLevel), fileSystem(fileSystemToUse), document(documentOut),
          requiredPaths(requiredKnown), errorOut(error)
    {
    }

    bool parseLine(const juce::String& line)
    {
        tokeniseSfzLine(trimSfzWhitespace(stripSfzComment(utf8View(line))), tokens);

        for (auto& token : tokens)
        {
            if (token.kind == SfzToken::Kind::header)
            {
                if (!openHeader(token.text))
                    return false;
            }
            else
            {
                storeOpcode(token.text, token.value);
            }
        }

        return true;
    }

    // Turns the open region, if any, into a record; a region without a sample is dropped.
    bool finaliseRegion()
    {
        if (!regionOpen)
            return true;

        regionOpen = false;

        // The region's own opcodes win over its group's, then its master's, global's and control's.
        SfzOpcodeValues values{};
        const ScopeOpcodes* layers[] = {&regionOpcodes, &groupOpcodes, &masterOpcodes, &globalOpcodes,
                                        &controlOpcodes};

        for (size_t slot = 0; slot < values.size(); ++slot)
            for (auto* layer : layers)
                if ((values[slot] = layer->values[slot]) != nullptr)
                    break;

        auto* sample = values[Slot::sample];

        if (sample == nullptr || sample->trim().isEmpty())
            return true;

        // end=0 and end=-1 are how a file switches a region off: it never plays, and its sample is not
        // needed.
        if (auto* end = values[Slot::end]; end != nullptr && readSfzInteger(utf8View(*end)) <= 0)
            return true;

        ParsedSfzRegion region;
        auto trimmedSample = sample->trim();

        if (trimmedSample.startsWithChar('*'))
        {
            region.generator = findGenerator(trimmedSample);

            if (region.generator == SfzGenerator::none)
            {
                noteUnsupported("sample=" + trimmedSample);
                return true;
            }
        }
        else
        {
            auto* defaultPath = values[Slot::defaultPath];
            auto sampleFile = findSample(defaultPath != nullptr ? *defaultPath : juce::String(), *sample);

            if (sampleFile == std::nullopt)
                return false;

            region.sampleFile = *sampleFile;
        }

        fillSfzRegion(values, region);
        fillVelcurve(layers, region);
        fillControllerRanges(layers, region);
        // The farthest scope first, so that a nearer one's value replaces it.
        for (auto layer = std::rbegin(layers); layer != std::rend(layers); ++layer)
            for (auto& [opcode, value] : (*layer)->flexOpcodes)
                applySfzFlexOpcode(opcode, *value, region);
        fillModulations(layers, region);
        fillGroupPolyphony(region);
        document.regions.push_back(std::move(region));
        return true;
    }

    // Closes an open <curve>; one without a curve_index has nothing to be found by and is dropped.
    void finaliseCurve()
    {
        if (!curve.open)
            return;

        curve.open = false;

        if (curve.index < 0)
            return;

        SfzCurve finished{curve.index, interpolateSfzCurve(curve.given)};
        auto sameIndex = std::find_if(document.curves.begin(), document.curves.end(),
                                      [&](const SfzCurve& known) { return known.index == finished.index; });

        if (sameIndex != document.curves.end())
            *sameIndex = finished;
        else
            document.curves.push_back(finished);
    }

private:
    enum class Scope
    {
        none,
        control,
        global,
        master,
        group,
        region,
        curve
    };

    static SfzGenerator findGenerator(const juce::String& name)
    {
        if (name.equalsIgnoreCase("*sine"))
            return SfzGenerator::sine;
        if (name.equalsIgnoreCase("*silence"))
            return SfzGenerator::silence;
        if (name.equalsIgnoreCase("*noise"))
            return SfzGenerator::noise;
        return SfzGenerator::none;
    }

    // The velocity curve from the amp_velcurve_N points of the region and its scopes (a nearer scope's
    // point replaces a farther one's); nothing when no scope gives any.
    template <typename Layers> static void fillVelcurve(const Layers& layers, ParsedSfzRegion& region)
    {
        bool anyPoint = false;
        for (auto* layer : layers)
            anyPoint = anyPoint || !layer->velcurvePoints.empty();

        if (!anyPoint)
            return;

        std::array<const juce::String*, 128> points{};
        for (auto layer = std::rbegin(layers); layer != std::rend(layers); ++layer)
            for (auto& [point, value] : (*layer)->velcurvePoints)
                points[(size_t)point] = value;

        auto curve = interpolateSfzCurve(points);
        region.ampVelcurve.assign(curve.begin(), curve.end());
    }

    // The locc/hicc and on_locc/on_hicc ranges of the region and its scopes, each end from the nearest
    // scope that gives it.
    template <typename Layers> static void fillControllerRanges(const Layers& layers, ParsedSfzRegion& region)
    {
        bool anyOpcode = false;
        for (auto* layer : layers)
            anyOpcode = anyOpcode || !layer->controllerOpcodes.empty();

        if (!anyOpcode)
            return;

        std::array<const juce::String*, 128> lowConditions{}, highConditions{}, lowTriggers{}, highTriggers{};
        for (auto layer = std::rbegin(layers); layer != std::rend(layers); ++layer)
        {
            for (auto& [opcode, value] : (*layer)->controllerOpcodes)
            {
                const auto controller = (size_t)opcode.controller;
                switch (opcode.kind)
                {
                case SfzControllerOpcode::conditionLow:
                    lowConditions[controller] = value;
                    break;
                case SfzControllerOpcode::conditionHigh:
                    highConditions[controller] = value;
                    break;
                case SfzControllerOpcode::triggerLow:
                    lowTriggers[controller] = value;
                    break;
                case SfzControllerOpcode::triggerHigh:
                    highTriggers[controller] = value;
                    break;
                case SfzControllerOpcode::none:
                    break;
                }
            }
        }

        fillSfzControllerRanges(lowConditions, highConditions, lowTriggers, highTriggers, region);
    }

    // The controller modulations and crossfades of the region and its scopes, each value from the
    // nearest scope that gives it.
    template <typename Layers> static void fillModulations(const Layers& layers, ParsedSfzRegion& region)
    {
        auto& modulations = region.controls.modulations;
        modulations.crossfadeCurve = static_cast<SfzCrossfadeCurve>(region.controls.xfCccurve);
        for (auto layer = std::rbegin(layers); layer != std::rend(layers); ++layer)
            for (auto& [opcode, value] : (*layer)->modulationOpcodes)
                setSfzModulationField(modulations, opcode, readSfzNumber(*value));
        modulations.dropSilentEntries();
    }

    // polyphony on a header above the region limits all the header's regions together, not each alone.
    void fillGroupPolyphony(ParsedSfzRegion& region) const
    {
        if (regionOpcodes.values[Slot::polyphony] != nullptr)
            return;

        const std::pair<const ScopeOpcodes*, int> headers[] = {{&groupOpcodes, groupHeaderSerial},
                                                               {&masterOpcodes, masterHeaderSerial},
                                                               {&globalOpcodes, globalHeaderSerial},
                                                               {&controlOpcodes, 0}};
        for (auto& [layer, serial] : headers)
        {
            if (layer->values[Slot::polyphony] == nullptr)
                continue;
            region.controls.groupPolyphony = region.controls.polyphony;
            region.controls.polyphony = 0;
            // Header serials count from 1 and become negative, so they never meet a group number.
            region.controls.polyphonyGroup = region.group > 0 ? region.group : -1 - serial;
            return;
        }
    }

    // Remembers an opcode this player ignores, once per document.
    void noteUnsupported(const juce::String& name)
    {
        // A hostile file could name millions of different opcodes; the first ones are enough to report.
        constexpr int maxReported = 1000;

        if (document.unsupportedOpcodes.size() < maxReported && unsupportedNames.insert(name).second)
            document.unsupportedOpcodes.add(name);
    }

    // The sample file that a region's sample and default_path name, once it has passed the checks (and
    // been added to the required files); nullopt after a failure.
    std::optional<juce::File> findSample(const juce::String& defaultPath, const juce::String& sample)
    {
        // Instruments name each sample from many regions: resolving the path and asking the file system
        // once per distinct reference instead of once per region keeps large instruments quick to load.
        auto key = defaultPath + "\n" + sample; // no value spans lines, so the pair is unambiguous
        auto known = checkedSamples.find(key);

        if (known != checkedSamples.end())
            return known->second;

        auto sampleFile = resolveSfzReference(topLevelFile, defaultPath, sample);

        if (!fileSystem.isExistingFile(sampleFile))
        {
            fail("Missing sample referenced by " + topLevelFile.getFileName() + ": " +
                 sampleFile.getFullPathName());
            return std::nullopt;
        }

        if (!sampleFile.hasFileExtension(".wav;.aif;.aiff;.flac;.ogg;.mp3"))
        {
            fail("Unsupported sample format in " + topLevelFile.getFileName() + ": " +
                 sampleFile.getFileName());
            return std::nullopt;
        }

        addUniqueFile(document.requiredFiles, requiredPaths, sampleFile);
        checkedSamples.emplace(std::move(key), sampleFile);
        return sampleFile;
    }

    bool openHeader(std::string_view text)
    {
        if (!finaliseRegion())
            return false;

        finaliseCurve();
        toAsciiLowerCase(trimSfzWhitespace(text), lowerCase);

        if (lowerCase == "control")
        {
            scope = Scope::control;
        }
        else if (lowerCase == "global")
        {
            globalHeaderSerial = ++headerSerial;
            globalOpcodes.clear();
            masterOpcodes.clear();
            groupOpcodes.clear();
            scope = Scope::global;
        }
        else if (lowerCase == "master")
        {
            masterHeaderSerial = ++headerSerial;
            masterOpcodes.clear();
            groupOpcodes.clear();
            scope = Scope::master;
        }
        else if (lowerCase == "group")
        {
            groupHeaderSerial = ++headerSerial;
            groupOpcodes.clear();
            scope = Scope::group;
        }
        else if (lowerCase == "region")
        {
            regionOpcodes.clear();
            scope = Scope::region;
            regionOpen = true;
        }
        else if (lowerCase == "curve")
        {
            curve.start();
            scope = Scope::curve;
        }
        else
        {
            // <effect>, <midi>, <sample> and any other header still end the region before them; their
            // opcodes go nowhere.
            scope = Scope::none;
        }

        return true;
    }

    void storeOpcode(std::string_view key, std::string_view value)
    {
        if (key.empty())
            return;

        toAsciiLowerCase(trimSfzWhitespace(key), lowerCase);

        if (scope == Scope::curve)
        {
            if (!curve.store(lowerCase, trimSfzWhitespace(value)))
                noteUnsupported(stringFromUtf8(lowerCase));
            return;
        }

        auto* target = scopeOpcodes();

        if (target == nullptr)
            return;

        auto canonical = canonicalSfzOpcodeName(lowerCase);
        if (canonical.data() != lowerCase.data())
            lowerCase.assign(canonical);

        if (!target->store(lowerCase, stringFromUtf8(trimSfzWhitespace(value))) &&
            !isCosmeticSfzOpcode(lowerCase))
            noteUnsupported(stringFromUtf8(lowerCase));
    }

    ScopeOpcodes* scopeOpcodes()
    {
        switch (scope)
        {
        case Scope::control:
            return &controlOpcodes;
        case Scope::global:
            return &globalOpcodes;
        case Scope::master:
            return &masterOpcodes;
        case Scope::group:
            return &groupOpcodes;
        case Scope::region:
            return &regionOpcodes;
        case Scope::curve:
        case Scope::none:
            break;
        }

        return nullptr;
    }

    bool fail(const juce::String& message)
    {
        errorOut = message;
        return false;
    }

    const juce::File& topLevelFile;
    const SfzFileSystem& fileSystem;
    ParsedSfzDocument& document;
    SfzPathSet& requiredPaths;
    juce::String& errorOut;

    // <control> is never cleared: what it sets holds for every later region.
    ScopeOpcodes controlOpcodes, globalOpcodes, masterOpcodes, groupOpcodes, regionOpcodes;
    Scope scope = Scope::none;
    bool regionOpen = false;
    // Which <global>, <master> and <group> header is open, each numbered in the order headers opened.
    int headerSerial = 0, globalHeaderSerial = 0, masterHeaderSerial = 0, groupHeaderSerial = 0;
    std::vector<SfzToken> tokens;
    std::string lowerCase;
    std::unordered_map<juce::String, juce::File, SfzStringHash> checkedSamples;
    CurveInProgress curve;
    std::unordered_set<juce::String, SfzStringHash> unsupportedNames;
};

} // namespace

const SfzFileSystem& getLocalSfzFileSystem()
{
    static const LocalSfzFileSystem fileSystem;
    return fileSystem;
}

bool parseSfzFile(const juce::File& file, ParsedSfzDocument& document, juce::String& errorOut)
{
    ScopedDebugTimer timer("parseSfzFile " + file.getFullPathName());
    return parseSfzDocument(file, getLocalSfzFileSystem(), document, errorOut);
}

bool parseSfzDocument(const juce::File& file, const SfzFileSystem& fileSystem, ParsedSfzDocument& document,
                      juce::String& errorOut)
{
    document = {};
    document.name = file.getFileNameWithoutExtension();
    errorOut.clear();

    juce::StringArray lines;
    SfzPathSet expandedPaths, requiredPaths;

    return expandSfzLinesWithIncludes(fileSystem, file, lines, expandedPaths, document.requiredFiles,
                                      requiredPaths, errorOut) &&
           parseSfzLines(lines, file, fileSystem, document, requiredPaths, errorOut);
}

bool expandSfzLinesWithIncludes(const juce::File& file, juce::StringArray& lines, SfzPathSet& expandedPaths,
                                std::vector<juce::File>& requiredFiles, SfzPathSet& requiredPaths,
                                juce::String& errorOut)
{
    return expandSfzLinesWithIncludes(getLocalSfzFileSystem(), file, lines, expandedPaths, requiredFiles,
                                      requiredPaths, errorOut);
}

bool expandSfzLinesWithIncludes(const SfzFileSystem& fileSystem, const juce::File& file,
                                juce::StringArray& lines, SfzPathSet& expandedPaths,
                                std::vector<juce::File>& requiredFiles, SfzPathSet& requiredPaths,
                                juce::String& errorOut)
{
    IncludeExpander expander(fileSystem, lines, expandedPaths, requiredFiles, requiredPaths, errorOut);
    return expander.expand(file, 0);
}

bool parseSfzLines(const juce::StringArray& lines, const juce::File& topLevelFile,
                   const SfzFileSystem& fileSystem, ParsedSfzDocument& document, SfzPathSet& requiredPaths,
                   juce::String& errorOut)
{
    ScopeParser parser(topLevelFile, fileSystem, document, requiredPaths, errorOut);

    for (auto& line : lines)
        if (!parser.parseLine(line))
            return false;

    if (!parser.finaliseRegion())
        return false;

    parser.finaliseCurve();
    shareGroupPolyphony(document.regions);

    if (document.regions.empty())
    {
        errorOut = "The SFZ contains no playable regions.";
        return false;
    }

    return true;
}

juce::File resolveSfzReference(const juce::File& sfzFile, const juce::String& defaultPath,
                               const juce::String& reference)
{
    auto path = normaliseReference(reference);

    if (path.isEmpty())
        return {};

    auto pathText = utf8View(path);
    auto absolute = withoutTrailingSlash(sfzFile.getParentDirectory());

    if (pathText.front() != '/' && pathText.front() != '~')
    {
        auto defaultFolder = normaliseReference(defaultPath);
        descendInto(absolute, startPath(absolute, utf8View(defaultFolder)));
    }

    descendInto(absolute, startPath(absolute, pathText));
    return juce::File(absolute.empty() ? juce::String("/") : stringFromUtf8(absolute));
}

void addUniqueFile(std::vector<juce::File>& files, SfzPathSet& knownPaths, const juce::File& file)
{
    if (knownPaths.insert(file.getFullPathName()).second)
        files.push_back(file);
}
