#!/usr/bin/env python3
"""Writes the seed corpora of the mask pass's fuzz targets: the timelines of the mask pass's
tests as tag streams (mask_pass_file) and as DefineSprite bodies (mask_pass_buffer). Rewrites
the files under corpus/mask_pass_file and corpus/mask_pass_buffer."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def tag(code, body=b""):
    if len(body) >= 63:
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def place(depth, cid=None, clip=None, move=False, shift=None, name=None):
    flags = (0x01 if move else 0) | (0x02 if cid is not None else 0) | (0x04 if shift is not None else 0)
    flags |= (0x20 if name is not None else 0) | (0x40 if clip is not None else 0)
    body = struct.pack("<BH", flags, depth)
    if cid is not None:
        body += struct.pack("<H", cid)
    if shift is not None:
        # MATRIX without scale or rotation, 12-bit translations (x = shift, y = 0)
        bits = "00" + format(12, "05b") + format(shift & 0xFFF, "012b") + "0" * 12
        bits += "0" * (-len(bits) % 8)
        body += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    if name is not None:
        body += name + b"\0"
    if clip is not None:
        body += struct.pack("<H", clip)
    return tag(26, body)


def remove(depth):
    return tag(28, struct.pack("<H", depth))


SHOW = tag(1)
END = tag(0)


def frames(n):
    return SHOW * n


TIMELINES = {
    "nested": place(1, 1, 6) + place(2, 2) + place(3, 3, 5) + place(4, 4) + place(5, 5) + place(6, 6) + SHOW + END,
    "narrowing": place(1, 1, 5) + place(4, 2) + place(6, 3) + frames(9) + place(1, clip=3, move=True)
    + place(4, move=True, shift=400) + SHOW + END,
    "replacing": place(1, 1, 5) + place(4, 2) + place(6, 3) + frames(9) + place(1, clip=3, move=True)
    + place(4, 7, move=True, shift=400) + SHOW + END,
    "reverse": place(1, 1) + place(4, 2, name=b"walker") + place(7, 3) + SHOW + place(1, 5, 5, move=True)
    + place(4, move=True, shift=60) + SHOW + END,
    "mixed": place(1, 1, 3) + place(2, 2) + place(5, 3) + frames(2) + remove(1) + place(1, 4) + SHOW + END,
    "lapse": place(2, 1, 6) + place(4, 2) + place(7, 3) + frames(2) + place(2, clip=3, move=True) + SHOW + END,
    "hand_over": place(1, 1, 2) + place(3, 2) + place(20, 4, 25) + place(22, 5, 24) + frames(2) + remove(1)
    + place(2, 3, 5) + SHOW + END,
    "stray_move": place(1, 1) + place(2, move=True, shift=40) + SHOW + place(1, move=True, shift=20) + SHOW + END,
    "far_shift": place(2, 1, 30000) + place(35537, 3) + frames(3) + remove(2) + SHOW + place(2, 2) + SHOW + END,
    "bit15": place(1, 1, 20000) + SHOW + remove(1) + SHOW + place(1, 3) + place(10, 2, 13000) + SHOW + END,
    "high_marks": place(32500, 1, 32620) + place(32600, 2, 32610) + place(32605, 3) + SHOW + END,
    "cut_places": place(1, 1, 6) + place(3, 3, 5) + tag(26, bytes([0x40])) + tag(26, bytes([0x40, 3]))
    + SHOW + tag(26, bytes([0x62, 3, 0, 3, 0]) + b"abc"),
    "tables": tag(59, struct.pack("<H", 12) + bytes(38)) + tag(17, struct.pack("<H", 5) + bytes(range(30)))
    + tag(59, b"") + tag(17, b"\x05") + SHOW + END + b"\x3f\x03\xff\xff\xff",
    "shrinking": place(1, 1, 5) + place(2, 2) + place(4, 4) + frames(3) + place(1, clip=3, move=True) + remove(4)
    + frames(2) + END,
    "gap_start": place(1, 1, 5) + place(2, 2) + place(4, 4) + frames(2) + remove(1) + remove(4) + place(4, 5) + SHOW
    + place(1, 1, 3) + frames(2) + END,
    "resolved_then_smaller": place(1, 1, 6) + place(2, 2) + place(3, 3, 5) + place(4, 4) + SHOW + remove(1) + remove(3)
    + SHOW + place(3, 3, 4) + place(5, 5) + SHOW + END,
    "past_end": place(1, 1, 6) + place(3, 3, 5) + struct.pack("<H", (12 << 6) | 0x3F) + struct.pack("<I", 4000),
}


def main():
    for target, prefix in (("mask_pass_file", b""), ("mask_pass_buffer", struct.pack("<HH", 77, 1))):
        out = os.path.join(HERE, "corpus", target)
        os.makedirs(out, exist_ok=True)
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))
        for name, stream in TIMELINES.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(prefix + stream)


if __name__ == "__main__":
    main()
