#!/usr/bin/env python3
"""Writes a MIDI file that plays one note:
  make-note.py OUT.mid BANK PROGRAM CHANNEL KEY SECONDS [VELOCITY [PITCH_WHEEL]]
At 120 bpm. Sets full channel volume first (FluidSynth starts a channel at volume 100, we at full),
selects the bank (128 means the drum bank: MSB 0 on the drum channel) and the program, and sets the
pitch wheel (0..16383, 8192 centre) when one is given."""
import sys

from midi_writer import note, write_midi_file


def main():
    path = sys.argv[1]
    bank, program, channel, key = (int(value) for value in sys.argv[2:6])
    seconds = float(sys.argv[6])
    velocity = int(sys.argv[7]) if len(sys.argv) > 7 else 100
    events = [(0, bytes([0xB0 | channel, 7, 127])),
              (0, bytes([0xB0 | channel, 0, 0 if bank == 128 else bank])),
              (0, bytes([0xC0 | channel, program]))]
    if len(sys.argv) > 8:
        wheel = int(sys.argv[8])
        events.append((0, bytes([0xE0 | channel, wheel & 0x7F, wheel >> 7])))
    note(events, channel, 0, int(seconds * 960), key, velocity)
    write_midi_file(path, [events])


if __name__ == "__main__":
    main()
