#!/usr/bin/python3
"""Writes the "Contents" stream of a document without items, media, fonts or linkages and with
every option off, from the record tables alone (no code shared with the writer).
Usage: minimal_contents.py WIDTH HEIGHT RRGGBB FPS OUTPUT"""
import struct
import sys


def u8(v): return struct.pack('<B', v)
def u16(v): return struct.pack('<H', v)
def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)
def short(text): return u8(len(text)) + text.encode()


def hsl(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    lum = ((mx + mn) * 240 + 255) // 510
    if mx == mn:
        return 0, 0, lum
    d = mx - mn
    if lum <= 120:
        sat = (d * 240 + (mx + mn) // 2) // (mx + mn)
    else:
        sat = (d * 240 + (510 - mx - mn) // 2) // (510 - mx - mn)
    sat = min(sat, 239)
    dr, dg, db = [((mx - x) * 40 + d // 2) // d for x in (r, g, b)]
    if r == mx:
        hue = db - dg
    elif g == mx:
        hue = 80 + dr - db
    else:
        hue = 160 + dg - dr
    if hue < 0:
        hue += 240
    if hue > 240:
        hue -= 240
    return hue, sat, lum


KEYS = [0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF,
        0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF]
OVERRIDES = {(0, 2): (80, 239, 0), (5, 14): (180, 239, 120), (5, 15): (173, 239, 144),
             (5, 17): (140, 239, 168), (5, 18): (120, 239, 168), (5, 19): (107, 239, 168),
             (7, 0): (0, 239, 120), (8, 0): (0, 239, 120), (10, 4): (228, 120, 144)}
GRADIENTS = [
    (0x10, [(0, 0xFFFFFF), (255, 0)]), (0x12, [(0, 0xFFFFFF), (255, 0)]),
    (0x12, [(0, 0xFF0000), (255, 0)]), (0x12, [(0, 0x00FF00), (255, 0)]),
    (0x12, [(0, 0x0000FF), (255, 0)]),
    (0x10, [(0, 0x0066FD), (96, 0xFFFFFF), (122, 0xFFFFFF), (128, 0x996600), (170, 0xFFCC00), (255, 0xFFFFFF)]),
    (0x10, [(0, 0xFF0000), (42, 0xFFFF00), (93, 0x00FF00), (127, 0x00FFFF), (170, 0x0000FF), (212, 0xFF00FF),
            (255, 0xFF0000)]),
]


def rgba(c): return bytes([(c >> 16) & 255, (c >> 8) & 255, c & 255, 255])


def palette(ref):
    out = u16(252) + u16(0xFFFF) + u16(0) + u16(9) + b'CColorDef'
    first = True
    for row in range(12):
        for col in range(21):
            if col == 0:
                c = KEYS[row]
            elif col in (1, 20):
                c = 0
            else:
                j = col - 2
                c = (0x33 * (3 * (row // 6) + j // 6)) << 16 | (0x33 * (j % 6)) << 8 | 0x33 * (row % 6)
            h, s, l = OVERRIDES.get((row, col), hsl(c >> 16, (c >> 8) & 255, c & 255))
            if not first:
                out += u16(ref)
            first = False
            out += u8(3) + rgba(c) + u16(0) + u16(h) + u16(s) + u8(l) + u8(0)
    out += u8(0) + u16(7)
    for kind, stops in GRADIENTS:
        out += u16(ref) + u8(3) + bytes([0, 0, 0, 255]) + u16(kind)
        out += u32(0x10000) + u32(0) + u32(0) + u32(0x10000) + u32(0) + u32(0)
        out += u8(len(stops)) + b''.join(u8(r) + rgba(c) for r, c in stops)
        out += u16(0) + u16(0) + u8(0) + u8(0)
    out += u8(0) + b''.join(u32(v) for v in (3, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1))
    return out


def main():
    width, height, rgb, fps, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3], 16), int(sys.argv[4]), sys.argv[5]
    background = (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16  # R | G << 8 | B << 16
    out = bytes([0x29, 0x01]) + bytes(13)
    out += u16(0xFFFF) + u16(1) + u16(13) + b'CDocumentPage' + u8(0x11) + short('Page 1') + short('Scene 1')
    out += u16(0) + u32(0) + b''.join(u32(v) for v in (1, 5, 1, 0)) + u32(0) + u32(1) + u32(0) + u32(0) + u32(0)
    out += u32(3) + u32(0) + b''.join(u32(v) for v in (1, 0, 0, 0x10000, 0)) + u16(0)
    out += u32(0xFFFFFFFF) + u32(0) + u32(0x20000) + u16(0) + u8(0)
    out += b''.join(u32(v) for v in (1, 1, 3, 0, 1, 0, 0)) + u16(0)
    out += b''.join(u32(v) for v in (1, 0, 0xFFFFFFFF, 0x200, 0)) + u32(0x2000000) + bytes(24) + u32(0x10002) + u16(2)
    out += u16(0) + u16(1)
    # document settings
    out += u16(0) + u16(1) + u16(5) + u16(0) + u16(0) + u8(0) + u32(width) + u32(0) + u32(height) + u32(0x01680000)
    out += u16(0x0003) + u16(0x8800) + u32(0x16800) * 4 + u32(0x10100) + u32(0x1000000) + u32(0) + u8(0)
    out += u32(0xFF000000 | background) + u32(0xFFC0C0C0) + u16(0) + u32(fps) + u8(3) + u32(180) + u16(0)
    out += u32(0xFFFFFFFF) + u32(0x10000) + u32(0)
    out += palette(0x8003)
    out += u32(0)  # no folders
    out += u16(0) + u8(1) + u32(0xFF0000) + u16(0xFF) + u8(0) + u8(0) + u32(0) + u32(0) + u16(0) + u32(0x100)
    out += u16(0x100) + u32(0) + u8(0) + u32(360) + u32(0) + u32(0) + u32(0) + u32(0) + u32(0)
    with open(path, 'wb') as f:
        f.write(out)


main()
