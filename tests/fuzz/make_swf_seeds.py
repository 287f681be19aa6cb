#!/usr/bin/env python3
"""Writes the seed corpus of the SWF fuzz targets (swf_bit_readers, swf_body_reader,
swf_prepasses) from the fixtures of the SWF layer's tests. Run from anywhere; rewrites the
files under corpus/."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Bits:
    def __init__(self):
        self.bits = []

    def ub(self, value, n):
        self.bits += [(value >> (n - 1 - i)) & 1 for i in range(n)]

    def sb(self, value, n):
        self.ub(value & ((1 << n) - 1), n)

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def rect(n, *values):
    b = Bits()
    b.ub(n, 5)
    for v in values:
        b.sb(v, n)
    return b.bytes()


def matrix(scale=None, rotate=None, translate=(0, 0), n=None):
    b = Bits()
    for pair in (scale, rotate):
        b.ub(1 if pair else 0, 1)
        if pair:
            b.ub(n or 31, 5)
            b.sb(pair[0], n or 31)
            b.sb(pair[1], n or 31)
    b.ub(n or 31, 5)
    b.sb(translate[0], n or 31)
    b.sb(translate[1], n or 31)
    return b.bytes()


def cxform(mult, add, n):
    b = Bits()
    b.ub(1 if add else 0, 1)
    b.ub(1 if mult else 0, 1)
    b.ub(n, 4)
    for terms in (mult, add):
        for t in terms or ():
            b.sb(t, n)
    return b.bytes()


def tag(code, body=b"", long=False, length=None):
    length = len(body) if length is None else length
    if not long and length < 63:
        return struct.pack("<H", code << 6 | length) + body
    return struct.pack("<HI", code << 6 | 63, length) + body


def movie(tags, file_length=None, trailing=b""):
    rest = rect(15, 0, 11000, 0, 8000) + struct.pack("<HH", 12 << 8, 1) + b"".join(tags) + trailing
    return b"FWS\x06" + struct.pack("<I", file_length or len(rest) + 8) + rest


def place2(depth):
    return tag(26, bytes([0x02]) + struct.pack("<HH", depth, 1))


def export(id_, name):
    return tag(56, struct.pack("<HH", 1, id_) + name.encode() + b"\0")


def sprite(tags):
    return tag(39, struct.pack("<HH", 5, 1) + b"".join(tags) + tag(0))


SEEDS = {
    "swf_bit_readers": {
        "rect_nbits0": rect(0, 0, 0, 0, 0),
        "rect_nbits15": rect(15, 0, 11000, -20, 16383),
        "rect_nbits31_short": rect(31, 0x2468ACE, 0, 0, 0)[:2],
        "matrix_identity": b"\x00",
        "matrix_scale_1_5": matrix(scale=(0x18000, 0x18000), n=18),
        "matrix_full": matrix((-0x10000, 0x8000), (0x4000, -0x4000), (-1, 1)),
        "matrix_short": matrix((0x2ABCDEF1, 1), n=31)[:3],
        "cxform_add_nbits9": cxform(None, [255, -256, 0, 1], 9),
        "cxform_both_cut": cxform([16383] * 4, [-1] * 4, 15)[:5],
        "frame_rect_file": movie([tag(1), tag(0)])[8:],
    },
    "swf_body_reader": {
        "tag_short": tag(1),
        "tag_long": tag(26, b"\x01" * 70),
        "tag_long_ffffffff": tag(26, b"\x01\x02", long=True, length=0xFFFFFFFF),
        "tag_cut": b"\xbf\x06\x01",
        "sprite_body": sprite([place2(1), tag(43, b"x\0"), tag(1)])[2:],
        "texts": b"\x03\x02\x01\x00\x04ab\0cd",
    },
    "swf_prepasses": {
        "class_package": movie([export(7, "__Packages.com.a.Foo"), tag(59, b"\x07\x00\x07\x00"), tag(1), tag(0)]),
        "export_short": movie([tag(56, export(7, "__Packages.Foo")[2:][:14]), tag(0)]),
        "placements": movie([place2(1), place2(1), place2(2), tag(43, b"a\0"), sprite([place2(3)]), tag(1), tag(0)]),
        "long_ffffffff": movie([place2(1), tag(26, b"\x01", long=True, length=0xFFFFFFFF)]),
        "junk_after_end": movie([tag(1), tag(0)], file_length=5, trailing=b"\xde\xad\xbe\xef"),
        "cut_header": movie([tag(1)], trailing=b"\x3f"),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    # Inflation: a limit byte, then zlib streams whole, without trailer, cut and bad.
    folder = os.path.join(HERE, "corpus", "swf_inflate")
    os.makedirs(folder, exist_ok=True)
    body = movie([place2(1), tag(1), tag(0)])[8:] * 20
    packed = zlib.compress(body, 6)
    inflate_seeds = {
        "level1": b"\x10" + zlib.compress(body, 1),
        "level9_no_trailer": b"\x10" + zlib.compress(body, 9)[:-4],
        "cut": b"\x10" + packed[: len(packed) // 2],
        "bad_block": b"\x10" + packed[:2] + b"\xff" + packed[3:],
        "zeros_over_limit": b"\x01" + zlib.compress(bytes(100000), 9),
        "stored": b"\x40" + zlib.compress(bytes(range(256)) * 8, 0),
    }
    for name, data in inflate_seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    # A compressed movie, so the body reader meets a zlib stream too.
    with open(os.path.join(HERE, "corpus", "swf_body_reader", "zlib_stream"), "wb") as f:
        f.write(zlib.compress(movie([tag(1), tag(0)])[8:], 9))


if __name__ == "__main__":
    main()
