#pragma once

// Reads an SFZ instrument into a ParsedSfzDocument: #include expansion, header scopes
// (<control>, <global>, <master>, <group>, <region>; <curve> kept apart), #define substitution and the
// region records.
//
// The parser reaches files only through an SfzFileSystem, so the same code runs on the disk
// (parseSfzFile) and on memory (tests, the fuzzer). Failures stop at the first problem and say what it
// was in a message meant for the user; anything the parser does not understand is skipped, because
// real-world SFZ files are full of opcodes this instrument does not play, and the opcodes skipped are
// listed in the document so that a load can say what it left out.
//
// Thread safety: every function here may run on any thread, and concurrently with itself.

#include "engine/sfz/SfzOpcodeTable.h"
#include "engine/sfz/SfzTypes.h"

#include <cstddef>
#include <unordered_set>

using SfzPathSet = std::unordered_set<juce::String>;

// Bounds that keep a hostile file from exhausting the stack or the memory: includes nested deeper than
// this fail, and so does a document whose files hold more text than this in all.
constexpr int maxSfzIncludeDepth = 64;
constexpr size_t maxSfzTextBytes = (size_t)32 * 1024 * 1024;

// #define bounds: a value longer than this fails, and so does a document that asks for more
// substitutions than this; the text the substitutions produce counts against maxSfzTextBytes.
constexpr size_t maxSfzDefineValueBytes = 4096;
constexpr int maxSfzDefineSubstitutions = 1000000;

class SfzFileSystem
{
public:
    virtual ~SfzFileSystem() = default;

    // True for an existing file; false for a folder or for nothing at all.
    virtual bool isExistingFile(const juce::File& file) const = 0;

    // The whole file as text (UTF-8, UTF-16 with a byte order mark, otherwise Windows-1252). A file that
    // cannot be read gives empty text. False, without reading, when the file holds more than maxBytes.
    virtual bool readText(const juce::File& file, size_t maxBytes, juce::String& text) const = 0;
};

// The real disk.
const SfzFileSystem& getLocalSfzFileSystem();

// Clears document and fills it from the file. True with errorOut empty on success; false with a message
// for the user otherwise (the document then holds what was read before the failure).
bool parseSfzFile(const juce::File& file, ParsedSfzDocument& document, juce::String& errorOut);
bool parseSfzDocument(const juce::File& file, const SfzFileSystem& fileSystem, ParsedSfzDocument& document,
                      juce::String& errorOut);

// Appends the file's lines, as read, with every #include line replaced by the lines of the file it names
// (relative to the including file's folder). "#define $NAME value" lines are taken out and every later
// $NAME in a line (an #include path too) is replaced by its value. A file already in expandedPaths adds
// nothing, which ends include cycles and keeps a file included twice from doubling its regions. Every file
// read is added to requiredFiles once.
bool expandSfzLinesWithIncludes(const juce::File& file, juce::StringArray& lines, SfzPathSet& expandedPaths,
                                std::vector<juce::File>& requiredFiles, SfzPathSet& requiredPaths,
                                juce::String& errorOut);
bool expandSfzLinesWithIncludes(const SfzFileSystem& fileSystem, const juce::File& file,
                                juce::StringArray& lines, SfzPathSet& expandedPaths,
                                std::vector<juce::File>& requiredFiles, SfzPathSet& requiredPaths,
                                juce::String& errorOut);

// Turns expanded lines into regions, appended to document.regions; their samples are added to
// document.requiredFiles (requiredPaths holding the full paths already there). Samples are found
// relative to topLevelFile's folder whichever file a region came from.
bool parseSfzLines(const juce::StringArray& lines, const juce::File& topLevelFile,
                   const SfzFileSystem& fileSystem, ParsedSfzDocument& document, SfzPathSet& requiredPaths,
                   juce::String& errorOut);

// The file that a sample= or #include reference names. Windows separators are accepted; a reference
// starting with '/' or '~' (the home folder) is absolute, anything else is relative to the SFZ file's
// folder and then to defaultPath, if given. An empty reference gives juce::File().
juce::File resolveSfzReference(const juce::File& sfzFile, const juce::String& defaultPath,
                               const juce::String& reference);

// Appends file unless its full path is already in knownPaths.
void addUniqueFile(std::vector<juce::File>& files, SfzPathSet& knownPaths, const juce::File& file);
