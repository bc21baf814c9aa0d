#!/usr/bin/env python3
"""Synthesises the starter SFZ instrument "Glass Keys" into a folder.

  make-starter-sfz.py <destination folder>

A soft electric-piano-like tone, multi-sampled every octave from C1 to C6 with two velocity layers
(a darker soft layer and a brighter hard one with a short hammer transient), a seamless looped
sustain and a release-trigger "key up" sample per octave. Everything is computed here: no
third-party samples. The output is deterministic and a file whose bytes are already in place is
not rewritten, so installing twice changes nothing.
"""

import io
import math
import os
import random
import struct
import sys
import tempfile
import wave

RATE = 44100
NAME = "Glass Keys"
ROOTS = [24, 36, 48, 60, 72, 84]  # C1 .. C6, one sample set per octave
ATTACK_SECONDS = 0.45  # the evolving part before the loop
LOOP_SECONDS = 0.25  # the steady part that loops
RELEASE_SECONDS = 0.3
GUARD_FRAMES = 16  # steady waveform after the loop end, for interpolation


def key_frequency(key):
    return 440.0 * 2.0 ** ((key - 69) / 12.0)


def loop_fit(key):
    """Loop length in frames and a frequency whose cycles fit it exactly (error well under a cent)."""
    frequency = key_frequency(key)
    cycles = max(1, round(LOOP_SECONDS * frequency))
    frames = round(cycles * RATE / frequency)
    return frames, cycles * RATE / frames


def fade_to_zero(t, length, time_constant):
    """1 at t = 0, exactly 0 with zero slope at t = length: the transient is gone by the loop start."""
    if t >= length:
        return 0.0
    remaining = 1.0 - t / length
    return math.exp(-t / time_constant) * remaining * remaining


def sustain_frames(key, hard):
    loop_frames, frequency = loop_fit(key)
    attack_frames = int(ATTACK_SECONDS * RATE)
    total = attack_frames + loop_frames + GUARD_FRAMES
    nyquist_harmonics = int((RATE / 2 - 1000) // frequency)
    harmonic_count = max(1, min(10, nyquist_harmonics))
    tilt = 1.25 if hard else 2.1  # brighter spectrum for the hard layer
    steady = [1.0 / (n**tilt) for n in range(1, harmonic_count + 1)]
    # Upper harmonics start stronger and settle to the steady spectrum: the "bloom" of a struck tine.
    initial = [a * (1.0 + (0.8 if hard else 0.35) * (n - 1)) for n, a in enumerate(steady, start=1)]
    bell_ratio = 7.1  # an inharmonic tine partial, only during the attack
    bell_level = (0.35 if hard else 0.12) if frequency * bell_ratio < RATE / 2 - 1000 else 0.0
    noise = random.Random(key * 2 + (1 if hard else 0))
    attack_time_constant = 0.12
    frames = []
    for index in range(total):
        t = index / RATE
        blend = fade_to_zero(t, ATTACK_SECONDS, attack_time_constant)
        value = 0.0
        for n in range(harmonic_count):
            amplitude = steady[n] + (initial[n] - steady[n]) * blend
            value += amplitude * math.sin(2.0 * math.pi * (n + 1) * frequency * t)
        value += bell_level * blend * math.sin(2.0 * math.pi * bell_ratio * frequency * t)
        if hard and t < 0.012:
            value += 0.25 * (1.0 - t / 0.012) * (noise.random() * 2.0 - 1.0)
        onset = min(1.0, t / 0.004)  # 4 ms rise keeps the start free of a click
        frames.append(value * onset)
    # Level by the sustained part, which the ear compares across layers; the hard layer's louder
    # transient rides on top, limited so that nothing clips.
    loop = frames[attack_frames : attack_frames + loop_frames]
    steady_rms = math.sqrt(sum(v * v for v in loop) / len(loop)) or 1.0
    peak = max(abs(v) for v in frames) or 1.0
    gain = min((0.25 if hard else 0.14) / steady_rms, 0.95 / peak)
    return [v * gain for v in frames], attack_frames, attack_frames + loop_frames


def release_frames(key):
    """The damper meeting the tine: a short muted thump at the note's pitch and a breath of noise."""
    frequency = key_frequency(key)
    noise = random.Random(1000 + key)
    frames = []
    smoothed = 0.0
    for index in range(int(RELEASE_SECONDS * RATE)):
        t = index / RATE
        thump = math.exp(-t / 0.05) * math.sin(2.0 * math.pi * frequency * t)
        smoothed += 0.15 * ((noise.random() * 2.0 - 1.0) - smoothed)  # low-passed noise
        breath = math.exp(-t / 0.02) * smoothed
        onset = min(1.0, t / 0.002)
        frames.append(0.12 * onset * (thump + 0.6 * breath))
    return frames


def wav_bytes(frames):
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as writer:
        writer.setnchannels(1)
        writer.setsampwidth(2)
        writer.setframerate(RATE)
        writer.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, round(v * 32767)))) for v in frames))
    return buffer.getvalue()


def key_ranges():
    """Each root covers the keys nearest to it; the outer ones reach the ends of the keyboard."""
    ranges = []
    for index, root in enumerate(ROOTS):
        low = 0 if index == 0 else (ROOTS[index - 1] + root) // 2 + 1
        high = 127 if index == len(ROOTS) - 1 else (root + ROOTS[index + 1]) // 2
        ranges.append((low, high))
    return ranges


def build():
    """Returns {relative path: bytes}."""
    files = {}
    lines = [
        "// " + NAME + ": synthesised by corvilane's scripts/make-starter-sfz.py.",
        "",
        "<control> default_path=samples/",
        "",
        "<global> ampeg_attack=0.002 ampeg_decay=7 ampeg_sustain=30 ampeg_release=0.45 amp_veltrack=70",
    ]
    for root, (low, high) in zip(ROOTS, key_ranges()):
        lines.append("")
        lines.append(f"<group> lokey={low} hikey={high} pitch_keycenter={root}")
        for hard, (low_velocity, high_velocity) in ((False, (1, 84)), (True, (85, 127))):
            frames, loop_start, loop_end = sustain_frames(root, hard)
            sample = f"key{root:03d}_{'hard' if hard else 'soft'}.wav"
            files["samples/" + sample] = wav_bytes(frames)
            lines.append(
                f"<region> sample={sample} lovel={low_velocity} hivel={high_velocity} "
                f"loop_mode=loop_continuous loop_start={loop_start} loop_end={loop_end}"
            )
        release = f"key{root:03d}_release.wav"
        files["samples/" + release] = wav_bytes(release_frames(root))
        lines.append(
            f"<region> sample={release} trigger=release loop_mode=one_shot volume=-6 "
            "ampeg_decay=0 ampeg_sustain=100 ampeg_release=0.05 amp_veltrack=0"
        )
    files[NAME + ".sfz"] = ("\n".join(lines) + "\n").encode("utf-8")
    return files


def install(destination):
    changed = 0
    for relative, data in sorted(build().items()):
        target = os.path.join(destination, relative)
        try:
            with open(target, "rb") as existing:
                if existing.read() == data:
                    continue
        except OSError:
            pass
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Written beside the target and renamed over it: an interrupted install never leaves half a file.
        handle, temporary = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".starter-")
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, target)
        changed += 1
    return changed


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-starter-sfz.py <destination folder>")
    count = install(sys.argv[1])
    print(f"{NAME}: {count} file(s) written" if count else f"{NAME}: already up to date")
