#!/usr/bin/env python3
"""Writes assets/demo-song.mid: a short General MIDI piece (piano, bass, strings, flute, drums)
that scripts/run renders to show the plug-in working. Plain standard library, format 1."""
import pathlib

from midi_writer import note, write_midi_file

TICKS = 480  # per quarter note
BPM = 96




BAR = 4 * TICKS
CHORDS = [  # (bass root, chord tones) in C major: C - Am - F - G, twice, then C
    (36, [60, 64, 67]), (33, [57, 60, 64]), (41, [57, 60, 65]), (43, [55, 59, 62]),
    (36, [60, 64, 67]), (33, [57, 60, 64]), (41, [57, 60, 65]), (43, [55, 59, 62]),
]
MELODY = [  # (beat offset within the piece, length in beats, key)
    (0, 1, 72), (1, 1, 74), (2, 2, 76), (4, 1, 76), (5, 1, 74), (6, 2, 72),
    (8, 1.5, 69), (9.5, 0.5, 71), (10, 2, 72), (12, 1, 71), (13, 1, 69), (14, 2, 67),
    (16, 1, 72), (17, 1, 74), (18, 2, 76), (20, 1, 79), (21, 1, 76), (22, 2, 74),
    (24, 1, 72), (25, 1, 71), (26, 2, 69), (28, 2, 71), (30, 2, 74), (32, 4, 72),
]


def main():
    tempo = [(0, b"\xff\x51\x03" + (60_000_000 // BPM).to_bytes(3, "big")),
             (0, b"\xff\x58\x04\x04\x02\x18\x08")]
    piano, bass, strings, flute, drums = [], [], [], [], []
    for channel, program, events in ((0, 0, piano), (1, 33, bass), (2, 48, strings), (3, 73, flute)):
        events.append((0, bytes([0xC0 | channel, program])))
        events.append((0, bytes([0xB0 | channel, 7, 100])))
    strings.append((0, bytes([0xB2, 7, 70])))

    for bar, (root, chord) in enumerate(CHORDS + [(36, [60, 64, 67])]):
        start = bar * BAR
        last = bar == len(CHORDS)
        for beat in ([0] if last else [0, 1.5, 2, 3]):
            for key in chord:
                note(piano, 0, start + int(beat * TICKS), int(TICKS * (4 if last else 0.9)), key, 84 if beat == 0 else 70)
        for beat, step in ([(0, 0)] if last else [(0, 0), (2, 7), (3, 12)]):
            note(bass, 1, start + beat * TICKS, int(TICKS * (4 if last else 0.95)), root + step, 96)
        for key in chord:
            note(strings, 2, start, BAR - 20, key - 12, 60)
        if not last:
            for eighth in range(8):
                tick = start + eighth * TICKS // 2
                note(drums, 9, tick, 60, 42, 70 if eighth % 2 else 90)  # closed hi-hat
                if eighth in (0, 5):
                    note(drums, 9, tick, 120, 36, 110)  # kick
                if eighth in (2, 6):
                    note(drums, 9, tick, 120, 38, 100)  # snare
        else:
            note(drums, 9, start, 480, 49, 110)  # crash
            note(drums, 9, start, 120, 36, 110)

    for beat, length, key in MELODY:
        note(flute, 3, int(beat * TICKS), int(length * TICKS) - 30, key, 96)

    target = pathlib.Path(__file__).resolve().parent.parent / "assets" / "demo-song.mid"
    write_midi_file(target, [tempo, piano, bass, strings, flute, drums], TICKS)
    print(target)


if __name__ == "__main__":
    main()
