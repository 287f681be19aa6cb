#!/usr/bin/env python3
"""Writes the seed corpus of the sounds fuzz target (records of kind, length and body; see
sounds.cpp) and the sound movies of the convert_swf corpus (files named sound_*)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SOUNDS = os.path.join(HERE, "corpus", "sounds")
DRIVER = os.path.join(HERE, "corpus", "convert_swf")
RECT = bytes([0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3E, 0x80])

# Record kinds of the sounds target: DefineSound, StartSound, SoundStreamHead,
# SoundStreamBlock, SoundStreamHead2, ShowFrame.
DEFINE, START, HEAD, BLOCK, HEAD2, SHOW = range(6)
CODES = {DEFINE: 14, START: 15, HEAD: 18, BLOCK: 19, HEAD2: 45, SHOW: 1}

MP3_FRAME = bytes([0xFF, 0xF3, 0x48, 0xC4]) + bytes(68)


def pcm_sound(sid, fmt=3, rate=3, wide=1, stereo=1, data=bytes(16)):
    return struct.pack("<HBI", sid, fmt << 4 | rate << 2 | wide << 1 | stereo, len(data)) + data


def mp3_sound(sid):
    return struct.pack("<HBIh", sid, 2 << 4 | 2 << 2 | 2, 1152, 0) + MP3_FRAME


def start(sid, flags=0, rest=b""):
    return struct.pack("<HB", sid, flags) + rest


def head(compression=2):
    return bytes([0x0A, compression << 4 | 2 << 2 | 2]) + struct.pack("<Hh", 1152, 0)


def block(data=b"\x11\x22\x33"):
    return struct.pack("<Hh", 1152, 0) + data


def records(pcm_choice, items):
    out = bytes([pcm_choice])
    for kind, body in items:
        out += bytes([kind, len(body)]) + body
    return out


FUZZ_SEEDS = {
    "pcm_and_starts": records(60, [(DEFINE, pcm_sound(1)), (START, start(1)), (START, start(1, 0x30)), (SHOW, b""),
                                   (START, start(1, 0x07, bytes(10))), (SHOW, b""), (SHOW, b"")]),
    "stream_from_frame_two": records(241, [(HEAD2, head()), (SHOW, b""), (SHOW, b""), (BLOCK, block()), (SHOW, b""),
                                           (BLOCK, block(b"\x01")), (SHOW, b""), (SHOW, b"")]),
    "two_heads": records(0, [(HEAD, head()), (SHOW, b""), (HEAD2, head()), (BLOCK, block()), (SHOW, b""),
                             (HEAD2, head()), (BLOCK, block()), (SHOW, b"")]),
    "cut_bodies": records(3, [(DEFINE, b"\x01\x00\x30"), (DEFINE, b"\x02\x00\x20\x01\x00\x00\x00\x00"),
                              (START, b"\x01"), (START, b"\x01\x00\x05\x01"), (HEAD2, b"\x00"), (BLOCK, b"\x00")]),
    "mp3_define": records(255, [(DEFINE, mp3_sound(4)), (START, start(4, 0x10)), (START, start(4)), (SHOW, b"")]),
    "extra_layers": records(9, [(DEFINE, pcm_sound(2, fmt=0, rate=0, wide=0, stereo=0, data=bytes(40)))]
                            + [(START, start(2))] * 4 + [(SHOW, b"")] * 3 + [(START, start(2))] * 3),
}


def tag(code, body=b""):
    if len(body) >= 63:
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def movie(tags, version=6):
    body = RECT + struct.pack("<HH", 0x0C00, 1) + b"".join(tags)
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


SHOW_TAG = tag(1)
END_TAG = tag(0)
DRIVER_SEEDS = {
    "sound_events": movie([tag(14, pcm_sound(1)), tag(14, mp3_sound(2)), tag(14, pcm_sound(3, fmt=1)),
                           tag(15, start(1)), tag(15, start(2, 0x30)), SHOW_TAG, tag(15, start(3)),
                           tag(15, start(1, 0x05, bytes(6))), SHOW_TAG, SHOW_TAG, END_TAG]),
    "sound_stream": movie([tag(45, head()), SHOW_TAG, tag(19, block()), SHOW_TAG, tag(19, block(MP3_FRAME)),
                           SHOW_TAG, tag(18, head()), tag(19, block()), SHOW_TAG, SHOW_TAG, END_TAG]),
    "sound_block_past_end": movie([tag(45, head()), tag(19, block()), SHOW_TAG,
                                   struct.pack("<H", (19 << 6) | 40) + b"\x01"]),
}

for folder, seeds in ((SOUNDS, FUZZ_SEEDS), (DRIVER, DRIVER_SEEDS)):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
