#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Compares two renders of the same note (ours against a reference player's): how far apart their
// pitches are, how loud each is, and how alike their amplitude envelopes are.
struct NoteComparison
{
    double pitchDifferenceCents = 0.0; // ours relative to the reference
    double loudnessDifferenceDb = 0.0; // ours relative to the reference, RMS over the whole note
    double envelopeCorrelation = 0.0;  // Pearson correlation of 10 ms RMS frames
};

// Both buffers at the same sample rate; channels are mixed down to mono first.
NoteComparison compareNotes(const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& reference,
                            double sampleRate);
