#!/usr/bin/env python3
"""Writes the seed corpora of the fonts, edit_texts and static_texts fuzz targets, and the text
seeds of convert_swf: bodies like the text tests' fixtures (good, cut, hostile)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def done(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def square(size=1024):
    b = Bits()
    b.put(0x10, 8)
    b.put(0b000101, 6)
    b.put(1, 5)
    b.put(0, 1)
    b.put(0, 1)
    b.put(1, 1)
    for dx, dy in ((size, 0), (0, size), (-size, 0), (0, -size)):
        b.put(0b11, 2)
        b.put(14, 4)  # 16-bit deltas
        b.put(0, 1)
        b.put(1 if dx == 0 else 0, 1)
        b.put((dy if dx == 0 else dx) & 0xFFFF, 16)
    b.put(0, 6)
    return b.done()


def curve_glyph():
    b = Bits()
    b.put(0x10, 8)
    b.put(0b000011, 6)  # fill 0 and move-to
    b.put(15, 5)
    b.put(100 & 0x7FFF, 15)
    b.put((-100) & 0x7FFF, 15)
    b.put(1, 1)
    b.put(0b10, 2)  # curve
    b.put(14, 4)
    for v in (300, -200, 0, 400):
        b.put(v & 0xFFFF, 16)
    b.put(0, 6)
    return b.done()


def font1(font_id, glyphs):
    offsets = []
    at = 2 * len(glyphs)
    for g in glyphs:
        offsets.append(at)
        at += len(g)
    return struct.pack("<H", font_id) + b"".join(struct.pack("<H", o) for o in offsets) + b"".join(glyphs)


def font2(font_id, name, glyphs, codes, wide_offsets=False, wide_codes=False):
    flags = (0x08 if wide_offsets else 0) | (0x04 if wide_codes else 0) | 0x01
    out = struct.pack("<HBBB", font_id, flags, 0, len(name)) + name + struct.pack("<H", len(glyphs))
    width = 4 if wide_offsets else 2
    fmt = "<I" if wide_offsets else "<H"
    at = width * (len(glyphs) + 1)
    table = b""
    for g in glyphs:
        table += struct.pack(fmt, at)
        at += len(g)
    table += struct.pack(fmt, at)
    out += table + b"".join(glyphs)
    out += b"".join(struct.pack("<H", c) if wide_codes else bytes([c & 0xFF]) for c in codes)
    return out


def font_info(font_id, name, codes, version=1):
    out = struct.pack("<HB", font_id, len(name)) + name + bytes([0x01 | 0x02])
    if version == 2:
        out += bytes([1])
    return out + b"".join(struct.pack("<H", c) for c in codes)


RECT = bytes([0x50, 0x00, 0xC8, 0x00, 0x0C, 0x80])  # 10-bit fields, 0..400
MATRIX = bytes([0x00])


def text(text_id, records, gbits=4, abits=10, alpha=False):
    out = struct.pack("<H", text_id) + RECT + MATRIX + bytes([gbits, abits])
    for r in records:
        if r[0] == "style":
            _, font, height, x, y, color = r
            flags = 0x80 | (0x08 if font is not None else 0) | (0x04 if color else 0) | (0x02 if y is not None else 0) | (0x01 if x is not None else 0)
            out += bytes([flags])
            if font is not None:
                out += struct.pack("<H", font)
            if color:
                out += bytes(color[:4] if alpha else color[:3])
            if x is not None:
                out += struct.pack("<h", x)
            if y is not None:
                out += struct.pack("<h", y)
            if font is not None:
                out += struct.pack("<H", height)
        else:
            glyphs = r[1]
            b = Bits()
            for index, advance in glyphs:
                b.put(index, gbits)
                b.put(advance & ((1 << abits) - 1), abits)
            out += bytes([len(glyphs)]) + b.done()
    return out + b"\x00"


def edit_text(text_id, initial=None, variable=b"v", every=True):
    first = 0x80 if initial is not None else 0
    second = 0
    extra = b""
    if every:
        first |= 0x40 | 0x20 | 0x10 | 0x08 | 0x04 | 0x02 | 0x01
        second |= 0x20 | 0x10 | 0x08 | 0x02
        extra = struct.pack("<HH", 1, 240) + bytes([1, 2, 3, 4]) + struct.pack("<H", 50) + bytes([2]) + struct.pack("<HHHh", 1, 2, 3, 4)
    out = struct.pack("<H", text_id) + RECT + bytes([first, second]) + extra + variable + b"\x00"
    if initial is not None:
        out += initial + b"\x00"
    return out


def write(folder, seeds):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


SQUARES = [square(), square(512), curve_glyph()]
RUN = [("style", 1, 240, 0, 200, [1, 2, 3, 0x80]), ("glyphs", [(0, 300), (1, 300), (2, 300)]),
       ("style", 2, 120, -100, 400, None), ("glyphs", [(0, 100), (9, 50), (1, -20)]),
       ("style", 3, 0, None, None, None), ("glyphs", [(1, 5)])]

write("fonts", {
    "define_font": bytes([0]) + font1(1, SQUARES),
    "define_font2": bytes([1]) + font2(1, b"Foo", SQUARES, [65, 66, 67]),
    "define_font2_wide": bytes([1]) + font2(1, b"Foo", SQUARES, [0x141, 66, 67], True, True),
    "define_font2_empty": bytes([1]) + font2(1, b"", [], []),
    "define_font_info": bytes([2]) + font_info(1, b"Info", list(range(60))),
    "define_font_info2": bytes([3]) + font_info(1, b"Info2", [65, 66], 2),
    "define_font_lying_count": bytes([0]) + struct.pack("<HH", 1, 0xFFFE) + square(),
    "define_font2_lying_offsets": bytes([1]) + font2(1, b"Lie", SQUARES, [1, 2, 3])[:12] + b"\xff" * 12,
})

write("edit_texts", {
    "every_field_link": edit_text(1, b'<p><a href="http://x.test/p" target="_blank">go</a></p>'),
    "plain": edit_text(2, b"a <b> c", every=False),
    "no_text": edit_text(3, None, every=False),
    "long_name": edit_text(4, b"x", variable=b"v" * 300),
    "long_link": edit_text(5, b'<a href="' + b"u" * 300 + b'" target="' + b"t" * 60 + b'">x</a>'),
    "name_without_zero": struct.pack("<H", 6) + RECT + bytes([0, 0]) + b"name",
    "cut_in_layout": edit_text(7, b"t")[:14],
})

write("static_texts", {
    "shapes_runs": bytes([0]) + text(20, RUN),
    "text_runs_alpha": bytes([1 | 8]) + text(20, RUN, alpha=True),
    "ask_yes": bytes([2 | 4]) + text(20, RUN),
    "ask_no": bytes([2]) + text(20, RUN),
    "undefined_font": bytes([1]) + text(21, [("style", 7, 100, 0, 0, None), ("glyphs", [(0, 1)])]),
    "glyphs_before_style": bytes([1]) + text(22, [("glyphs", [(0, 1)]), ("style", 1, 100, 0, 0, None)]),
    "wide_bits": bytes([0]) + text(23, RUN)[:9] + bytes([33, 40]) + text(23, RUN)[11:],
    "zero_bits": bytes([0]) + text(24, RUN, gbits=0, abits=0),
    "only_spaces": bytes([0]) + text(25, [("style", 1, 100, 0, 0, None), ("glyphs", [(0, 50), (0, 50)])]),
    "cut": bytes([0]) + text(26, RUN)[:17],
})


def tag(code, body=b"", long=False):
    if len(body) >= 63 or long:
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def movie(tags, version=6):
    body = bytes([0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3E, 0x80]) + struct.pack("<HH", 0x0C00, 1) + b"".join(tags)
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


PLACE_TEXT = tag(26, bytes([0x06]) + struct.pack("<HH", 1, 20) + bytes([0x00]))
write("convert_swf", {
    "texts_and_fonts": movie([
        tag(48, font2(1, b"DejaVu Sans", SQUARES, [65, 66, 67])), tag(48, font2(2, b"VeldFoo Sans", SQUARES, [65, 32, 67])),
        tag(10, font1(3, SQUARES)), tag(13, font_info(3, b"Info", [97, 98, 99])),
        tag(11, text(20, RUN)), tag(33, text(21, RUN, alpha=True)), tag(37, edit_text(22, b'<a href="http://x.test/p" target="_blank">go</a>')),
        PLACE_TEXT, tag(1), tag(0)]),
    "texts_without_fonts": movie([tag(11, text(20, RUN)), tag(11, text(21, RUN)), PLACE_TEXT, tag(1), tag(0)]),
    "text_undefined_font": movie([tag(48, font2(1, b"Foo", SQUARES, [65, 66, 67])),
                                  tag(11, text(20, [("style", 7, 100, 0, 0, None), ("glyphs", [(0, 1)])])), PLACE_TEXT, tag(1), tag(0)]),
})
