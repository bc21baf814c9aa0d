#include "plugin/PresetNames.h"

#include <array>
#include <string>

namespace
{
// Spelled as hosts and banks have long shown them, "Muted_Trumpet" and "Pan_Flute" included.
const char* const generalMidiNames[128] = {"Acoustic Grand Piano",
                                           "Bright Acoustic Piano",
                                           "Electric Grand Piano",
                                           "Honky-tonk Piano",
                                           "Electric Piano 1",
                                           "Electric Piano 2",
                                           "Harpsichord",
                                           "Clavinet",
                                           "Celesta",
                                           "Glockenspiel",
                                           "Music Box",
                                           "Vibraphone",
                                           "Marimba",
                                           "Xylophone",
                                           "Tubular Bells",
                                           "Dulcimer",
                                           "Drawbar Organ",
                                           "Percussive Organ",
                                           "Rock Organ",
                                           "Church Organ",
                                           "Reed Organ",
                                           "Accordion",
                                           "Harmonica",
                                           "Tango Accordion",
                                           "Acoustic Guitar nylon",
                                           "Acoustic Guitar steel",
                                           "Electric Guitar jazz",
                                           "Electric Guitar clean",
                                           "Electric Guitar muted",
                                           "Overdriven Guitar",
                                           "Distortion Guitar",
                                           "Guitar harmonics",
                                           "Acoustic Bass",
                                           "Electric Bass finger",
                                           "Electric Bass pick",
                                           "Fretless Bass",
                                           "Slap Bass 1",
                                           "Slap Bass 2",
                                           "Synth Bass 1",
                                           "Synth Bass 2",
                                           "Violin",
                                           "Viola",
                                           "Cello",
                                           "Contrabass",
                                           "Tremolo Strings",
                                           "Pizzicato Strings",
                                           "Orchestral Harp",
                                           "Timpani",
                                           "String Ensemble 1",
                                           "String Ensemble 2",
                                           "SynthStrings 1",
                                           "SynthStrings 2",
                                           "Choir Aahs",
                                           "Voice Oohs",
                                           "Synth Voice",
                                           "Orchestra Hit",
                                           "Trumpet",
                                           "Trombone",
                                           "Tuba",
                                           "Muted_Trumpet",
                                           "French Horn",
                                           "Brass Section",
                                           "SynthBrass 1",
                                           "SynthBrass 2",
                                           "Soprano Sax",
                                           "Alto Sax",
                                           "Tenor Sax",
                                           "Baritone Sax",
                                           "Oboe",
                                           "English Horn",
                                           "Bassoon",
                                           "Clarinet",
                                           "Piccolo",
                                           "Flute",
                                           "Recorder",
                                           "Pan_Flute",
                                           "Blown Bottle",
                                           "Shakuhachi",
                                           "Whistle",
                                           "Ocarina",
                                           "Lead 1 square",
                                           "Lead 2 sawtooth",
                                           "Lead 3 calliope",
                                           "Lead 4 chiff",
                                           "Lead 5 charang",
                                           "Lead 6 voice",
                                           "Lead 7 fifths",
                                           "Lead 8 bass lead",
                                           "Pad 1 new age",
                                           "Pad 2 warm",
                                           "Pad 3 polysynth",
                                           "Pad 4 choir",
                                           "Pad 5 bowed",
                                           "Pad 6 metallic",
                                           "Pad 7 halo",
                                           "Pad 8 sweep",
                                           "FX 1 rain",
                                           "FX 2 soundtrack",
                                           "FX 3 crystal",
                                           "FX 4 atmosphere",
                                           "FX 5 brightness",
                                           "FX 6 goblins",
                                           "FX 7 echoes",
                                           "FX 8 sci-fi",
                                           "Sitar",
                                           "Banjo",
                                           "Shamisen",
                                           "Koto",
                                           "Kalimba",
                                           "Bag pipe",
                                           "Fiddle",
                                           "Shanai",
                                           "Tinkle Bell",
                                           "Agogo",
                                           "Steel Drums",
                                           "Woodblock",
                                           "Taiko Drum",
                                           "Melodic Tom",
                                           "Synth Drum",
                                           "Reverse Cymbal",
                                           "Guitar Fret Noise",
                                           "Breath Noise",
                                           "Seashore",
                                           "Bird Tweet",
                                           "Telephone Ring",
                                           "Helicopter",
                                           "Applause",
                                           "Gunshot"};
} // namespace

namespace PresetNames
{
juce::String getGeneralMidiName(int program)
{
    return program >= 0 && program < 128 ? juce::String(generalMidiNames[program]) : juce::String();
}

juce::String makeNameKey(const juce::String& text)
{
    return text.toLowerCase().retainCharacters("abcdefghijklmnopqrstuvwxyz0123456789");
}

bool standsForGeneralMidiName(const SoundFontEngine::PresetInfo& preset)
{
    if (preset.bank != 0 || preset.program < 0 || preset.program > 127)
        return false;

    // The standard names' keys, made once: the window's search asks this of every cached preset.
    static const auto generalMidiKeys = []
    {
        std::array<std::string, 128> keys;
        for (int program = 0; program < 128; ++program)
            keys[static_cast<std::size_t>(program)] = makeNameKey(getGeneralMidiName(program)).toStdString();
        return keys;
    }();
    const auto& standardKey = generalMidiKeys[static_cast<std::size_t>(preset.program)];

    // SF2 names are cut at 20 bytes, so a stored name whose key begins the standard name's key stands
    // for it. The stored name's key is walked in place rather than built.
    std::size_t matched = 0;
    const auto matches = [&](juce::juce_wchar c)
    {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return true;
        if (matched >= standardKey.size() || standardKey[matched] != static_cast<char>(c))
            return false;
        ++matched;
        return true;
    };
    // Names are nearly always ASCII: those bytes skip the UTF-8 decoder.
    for (const char* bytes = preset.name.toRawUTF8(); *bytes != 0;)
    {
        const auto byte = static_cast<unsigned char>(*bytes);
        juce::juce_wchar c = byte;
        if (byte < 0x80)
        {
            c = byte >= 'A' && byte <= 'Z' ? c + ('a' - 'A') : c;
            ++bytes;
        }
        else
        {
            juce::CharPointer_UTF8 character(bytes);
            c = juce::CharacterFunctions::toLowerCase(character.getAndAdvance());
            bytes = character.getAddress();
        }
        if (!matches(c))
            return false;
    }
    return matched > 0;
}

juce::String expandPresetName(const SoundFontEngine::PresetInfo& preset)
{
    return standsForGeneralMidiName(preset) ? getGeneralMidiName(preset.program) : preset.name;
}

juce::String formatPresetDisplayName(const std::vector<SoundFontEngine::PresetInfo>& presets, int bank,
                                     int program)
{
    const auto label = "[" + juce::String(bank) + ":" + juce::String(program) + "]";
    for (const auto& preset : presets)
        if (preset.bank == bank && preset.program == program)
            return label + " " + expandPresetName(preset);
    return label;
}
} // namespace PresetNames
