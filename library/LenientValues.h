#pragma once

// Reading numbers and flags from stored XML the forgiving way: saved files are edited by hand,
// written by older builds or damaged, and a bad value must read as a harmless default instead of
// failing the whole file.

#include <juce_core/juce_core.h>

namespace LenientValues
{
// The leading decimal number of a text ("12abc" -> 12, "abc" -> 0), clamped to the int range so
// that a huge number cannot overflow; numbers pass through; a missing value gives the fallback.
int toInt(const juce::var& value, int fallback = 0);

// The same for a text: an empty text reads as 0.
int toInt(const juce::String& text);
// The same for UTF-8 text as a parser hands it out; plain numbers are read without making a string.
int toInt(const char* utf8Text);

// True for a non-zero number or the words "true" or "yes" in any letter case.
bool toBool(const juce::var& value, bool fallback = false);
} // namespace LenientValues
