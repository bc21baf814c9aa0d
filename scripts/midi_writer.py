"""Writing Standard MIDI Files from (tick, bytes) event lists: shared by the song and note scripts."""
import struct


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track_chunk(events):
    """events: (tick, message bytes) pairs; note-offs sort before note-ons at the same tick."""
    events = sorted(events, key=lambda e: (e[0], 0 if (e[1][0] & 0xF0) == 0x80 else 1))
    data = bytearray()
    now = 0
    for tick, message in events:
        data += var_len(tick - now) + message
        now = tick
    data += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def write_midi_file(path, tracks, ticks_per_quarter=480):
    """tracks: a list of event lists; one track makes a format 0 file, more make format 1."""
    header = b"MThd" + struct.pack(">IHHH", 6, 0 if len(tracks) == 1 else 1, len(tracks), ticks_per_quarter)
    with open(path, "wb") as out:
        out.write(header + b"".join(track_chunk(events) for events in tracks))


def note(events, channel, tick, length, key, velocity):
    events.append((tick, bytes([0x90 | channel, key, velocity])))
    events.append((tick + length, bytes([0x80 | channel, key, 0])))
