#!/usr/bin/env python3
"""Writes a MIDI file that plays one note:
  make-note.py OUT.mid BANK PROGRAM CHANNEL KEY SECONDS [VELOCITY [PITCH_WHEEL]] [CONTROLLER=VALUE ...]
At 120 bpm. Sets full channel volume first (FluidSynth starts a channel at volume 100, we at full),
selects the bank (128 means the drum bank: MSB 0 on the drum channel) and the program, sets the
pitch wheel (0..16383, 8192 centre) when one is given, then sends each CONTROLLER=VALUE pair (for
example 10=96 for pan), all before the note."""
import sys

from midi_writer import note, write_midi_file


def main():
    path = sys.argv[1]
    bank, program, channel, key = (int(value) for value in sys.argv[2:6])
    seconds = float(sys.argv[6])
    positional = [arg for arg in sys.argv[7:] if "=" not in arg]
    controllers = [tuple(int(part) for part in arg.split("=", 1)) for arg in sys.argv[7:] if "=" in arg]
    velocity = int(positional[0]) if positional else 100
    events = [(0, bytes([0xB0 | channel, 7, 127])),
              (0, bytes([0xB0 | channel, 0, 0 if bank == 128 else bank])),
              (0, bytes([0xC0 | channel, program]))]
    if len(positional) > 1:
        wheel = int(positional[1])
        events.append((0, bytes([0xE0 | channel, wheel & 0x7F, wheel >> 7])))
    for number, value in controllers:
        events.append((0, bytes([0xB0 | channel, number, value])))
    note(events, channel, 0, int(seconds * 960), key, velocity)
    write_midi_file(path, [events])


if __name__ == "__main__":
    main()
