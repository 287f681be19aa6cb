#!/usr/bin/env python3
"""Writes the seed corpus of the video_streams fuzz target: an extraction byte, the frame rate
(8.8) and a tag list with video streams. Rewrites the files under corpus/video_streams."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "video_streams")


def tag(code, body=b"", long=False):
    if len(body) >= 63 or long:
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def seed(tags, extract=1, rate=0x0C00):
    return bytes([extract]) + struct.pack("<H", rate) + b"".join(tags)


def stream(sid, frames, codec=2):
    return tag(60, struct.pack("<HHHHBB", sid, frames, 160, 120, 0, codec))


def frame(sid, n, data):
    return tag(61, struct.pack("<HH", sid, n) + data)


SHOW, END = tag(1), tag(0)
KEY = bytes([0, 0, 0x80, 0x03, 0x00]) + bytes(range(30))
INTER = bytes([0, 0, 0x80, 0x03, 0x20]) + bytes(range(30))
CUSTOM8 = bytes([0, 0, 0x80, 0x00, 0x0C, 0x08, 0x00]) + bytes(9)
CUSTOM16 = bytes([0, 0, 0x80, 0x00, 0x80, 0x0C, 0x80, 0x09, 0x60]) + bytes(9)

SEEDS = {
    "sorenson": seed([stream(1, 3), frame(1, 0, KEY), SHOW, frame(1, 1, INTER), SHOW, frame(1, 2, KEY), SHOW, END]),
    "picture_sizes": seed([stream(1, 3), frame(1, 0, CUSTOM8), frame(1, 1, CUSTOM16), frame(1, 2, KEY[:7]), END]),
    "type_byte": seed([stream(2, 3, codec=3), frame(2, 0, bytes(8)), frame(2, 1, bytes([0, 0, 0, 0, 0x20]) + bytes(4)),
                       frame(2, 2, bytes(5)), END], extract=0),
    "vp6": seed([stream(3, 2, codec=4), frame(3, 0, bytes(10)), frame(3, 1, bytes(1)), END]),
    "odd_codec": seed([stream(4, 2, codec=7), frame(4, 0, bytes(10)), END]),
    "sprite": seed([stream(1, 3), tag(39, struct.pack("<HH", 9, 1) + frame(1, 1, INTER) + SHOW + END),
                    tag(39, b"\x01\x00"), frame(1, 4, KEY), frame(1, 0, KEY), END], rate=0x0080),
    "empty": seed([stream(1, 0), frame(1, 0, KEY), stream(2, 5), END]),
    # Cut frames: in the open, and in a sprite, where only the read-aheads meet them.
    "cut": seed([stream(1, 2), frame(1, 0, KEY), struct.pack("<H", (61 << 6) | 50) + b"\x01\x00"]),
    "cut_in_sprite": seed([stream(1, 2), frame(1, 0, KEY),
                           tag(39, struct.pack("<HH", 9, 1) + struct.pack("<H", (61 << 6) | 50) + b"\x01\x00"), END]),
    "short_tags": seed([tag(60, b"\x01\x00\x02"), stream(1, 1)] + [tag(61, bytes([1, 0, 0, 0, 0, 0, 0x80])[:n])
                                                                   for n in range(8)] + [END]),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
