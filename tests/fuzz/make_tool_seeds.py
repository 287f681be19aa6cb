#!/usr/bin/env python3
"""Writes the seed corpora of the protect_shape and protect_walk fuzz targets."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Bits:
    def __init__(self):
        self.bits = ""

    def ub(self, value, n):
        if n:
            self.bits += format(value & ((1 << n) - 1), "0%db" % n)

    def data(self):
        b = self.bits + "0" * (-len(self.bits) % 8)
        return bytes(int(b[i:i + 8], 2) for i in range(0, len(b), 8))


def shape_body(rgba, edges, gradient=False):
    """Bounds, one fill (solid or gradient), one line, a move with styles, edges, end."""
    rect = Bits()
    rect.ub(10, 5)
    for v in (0, 400, 0, 400):
        rect.ub(v, 10)
    out = rect.data()
    colour = b"\x10\x20\x30" + (b"\xff" if rgba else b"")
    if gradient:
        m = Bits()
        m.ub(1, 1); m.ub(17, 5); m.ub(65536, 17); m.ub(65536, 17); m.ub(0, 1); m.ub(0, 5)
        out += b"\x01\x10" + m.data() + b"\x02" + b"\x00" + colour + b"\xff" + colour
    else:
        out += b"\x01\x00" + colour
    out += b"\x01" + struct.pack("<H", 20) + colour + b"\x11"
    r = Bits()
    r.ub(0, 1); r.ub(0b01011, 5); r.ub(9, 5); r.ub(100, 9); r.ub(100, 9); r.ub(1, 1); r.ub(1, 1)
    for i in range(edges):
        if i % 2:
            r.ub(0b11, 2); r.ub(5, 4); r.ub(1, 1); r.ub(33, 7); r.ub(40, 7)
        else:
            r.ub(0b10, 2); r.ub(5, 4)
            for v in (3, 4, 5, 6):
                r.ub(v, 7)
    r.ub(0, 6)
    return out + r.data()


def tag(code, body, long=False):
    if len(body) < 63 and not long:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def movie(tags, file_length=None):
    rect = Bits()
    rect.ub(15, 5)
    for v in (0, 11000, 0, 8000):
        rect.ub(v, 15)
    rest = rect.data() + struct.pack("<HH", 12 << 8, 1) + b"".join(tags)
    return b"FWS\x06" + struct.pack("<I", file_length or 8 + len(rest)) + rest


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


shape1 = shape_body(False, 1)
shape3 = shape_body(True, 6, gradient=True)
write("protect_shape", "three_records", b"\x00" + shape1)
write("protect_shape", "shape3_gradient", b"\x02" + shape3)
write("protect_shape", "cut", b"\x02" + shape3[: len(shape3) // 2])

end = tag(1, b"") + tag(0, b"")
write("protect_walk", "one_shape", movie([tag(2, b"\x01\x00" + shape1), end]))
write("protect_walk", "long_headers", movie([tag(9, b"\x01\x02\x03", True), tag(36, b"\x00\x01"),
                                             tag(32, b"\x02\x00" + shape3), end]))
write("protect_walk", "huge_length", movie([struct.pack("<HI", 9 << 6 | 63, 0xFFFFFFFF) + b"\x01\x02"]))
write("protect_walk", "junk_after_end", movie([tag(2, b"\x01\x00" + shape1), end, b"\x11\x22\x33"], 7))
write("protect_walk", "header_cut", movie([end, b"\x7f\x00\x01"]))
write("protect_walk", "rect_31_bits", b"FWS\x06\x0f\x00\x00\x00\xf8\xff\xff\xff\xff\xff\xff")
