#!/usr/bin/env python3
"""Writes a dense 16-channel General MIDI file for render benchmarks: about 60 seconds, every
channel busy at once (held chords, arpeggios, drums), peaking at a few hundred sounding voices.
Usage: make-dense-song.py OUT.mid [SECONDS]"""
import random
import sys

from midi_writer import note, write_midi_file

TICKS = 480
BPM = 120


def main():
    target = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    beats = int(seconds * BPM / 60)
    rng = random.Random(20261212)
    events = [(0, b"\xff\x51\x03" + (60_000_000 // BPM).to_bytes(3, "big"))]
    programs = [0, 4, 11, 19, 24, 33, 40, 48, 52, 56, 61, 65, 73, 81, 89, 0]
    progression = [0, 9, 5, 7]  # C, Am, F, G roots as offsets from C
    for channel in range(16):
        if channel != 9:
            events.append((0, bytes([0xC0 | channel, programs[channel]])))
        events.append((0, bytes([0xB0 | channel, 7, 90])))
        events.append((0, bytes([0xB0 | channel, 10, 16 + channel * 6])))

    for beat in range(beats):
        tick = beat * TICKS
        root = 48 + progression[(beat // 4) % 4]
        chord = [root, root + 4 if progression[(beat // 4) % 4] in (0, 5, 7) else root + 3, root + 7]
        for channel in range(16):
            if channel == 9:
                for sixteenth in range(4):
                    t = tick + sixteenth * TICKS // 4
                    note(events, 9, t, 100, 42, 60 + rng.randrange(30))
                    if sixteenth == 0 and beat % 2 == 0:
                        note(events, 9, t, 200, 36, 110)
                    if sixteenth == 0 and beat % 2 == 1:
                        note(events, 9, t, 200, 38, 100)
                    if rng.random() < 0.2:
                        note(events, 9, t, 300, rng.choice([45, 47, 49, 51, 57]), 90)
                continue
            octave = 12 * (channel % 3)
            if channel % 2 == 0:
                # Held chords overlapping into the next beat.
                for key in chord:
                    note(events, channel, tick, TICKS * 2, key + octave, 70 + rng.randrange(40))
            else:
                # Sixteenth-note arpeggios.
                for sixteenth in range(4):
                    key = chord[(sixteenth + channel) % 3] + octave + 12
                    note(events, channel, tick + sixteenth * TICKS // 4, TICKS // 2, key, 60 + rng.randrange(50))

    write_midi_file(target, [events], TICKS)


if __name__ == "__main__":
    main()
