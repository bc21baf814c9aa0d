#!/usr/bin/env python3
"""Points the corvilane state that Ardour saved in a session at another instrument file.

Usage: set_instrument.py STATE_TTL INSTRUMENT [BANK PROGRAM]

STATE_TTL is SESSION/plugins/*/state*/state.ttl. Its StateString literal holds the plug-in's state
blob ("VC2!", the text length, the XML text, a zero byte) in the base64 form of JUCE's plug-in
wrappers: the byte count, a dot, then one character per six bits, least significant bits first.
The XML keeps everything else the session saved; only the instrument and its preset change.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC = b"VC2!"


def decode(text):
    count, _, characters = text.partition(".")
    data = bytearray(int(count))
    for index, character in enumerate(characters):
        value = TABLE.index(character)
        for bit in range(6):
            position = index * 6 + bit
            if position // 8 < len(data) and value & (1 << bit):
                data[position // 8] |= 1 << (position % 8)
    return bytes(data)


def encode(data):
    characters = []
    for index in range((len(data) * 8 + 5) // 6):
        value = 0
        for bit in range(6):
            position = index * 6 + bit
            if position // 8 < len(data) and data[position // 8] & (1 << (position % 8)):
                value |= 1 << bit
        characters.append(TABLE[value])
    return "%d.%s" % (len(data), "".join(characters))


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__.strip().splitlines()[2])
    ttl_path, instrument = sys.argv[1], sys.argv[2]
    bank, program = (sys.argv[3], sys.argv[4]) if len(sys.argv) == 5 else ("0", "0")

    with open(ttl_path, encoding="utf-8") as stream:
        ttl = stream.read()
    literal = re.compile(r'(StateString>\s+")([0-9]+\.[^"]*)(")')
    found = literal.search(ttl)
    if found is None:
        sys.exit("no StateString in " + ttl_path)

    blob = decode(found.group(2))
    if not blob.startswith(MAGIC):
        sys.exit("the StateString does not hold a corvilane state")
    length = int.from_bytes(blob[4:8], "little")
    root = ElementTree.fromstring(blob[8 : 8 + length].decode("utf-8"))
    root.set("sf2Path", instrument)
    root.set("selectedBank", bank)
    root.set("selectedProgram", program)
    text = ElementTree.tostring(root, encoding="unicode").encode("utf-8")
    blob = MAGIC + len(text).to_bytes(4, "little") + text + b"\0"

    ttl = ttl[: found.start(2)] + encode(blob) + ttl[found.end(2) :]
    with open(ttl_path, "w", encoding="utf-8") as stream:
        stream.write(ttl)


if __name__ == "__main__":
    main()
