#!/usr/bin/env python3
"""Writes the seed corpus of the pictures fuzz target (records of selector, u16 length, body)
and, as whole movies, the picture seeds of the convert_swf corpus. Needs cjpeg and ImageMagick."""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURES = os.path.join(HERE, "corpus", "pictures")
DRIVER = os.path.join(HERE, "corpus", "convert_swf")
SELECTOR = {8: 0, 6: 1, 21: 2, 35: 3, 20: 4, 36: 5}


def jpeg(width, height):
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes((x * 40 + y * 7) & 0xFF for y in range(height)
                                                         for x in range(width) for _ in range(3))
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.ppm")
        with open(src, "wb") as f:
            f.write(ppm)
        return subprocess.run(["cjpeg", "-quality", "50", src], check=True, capture_output=True).stdout


def split(data):
    tables, image, at = b"\xff\xd8", b"\xff\xd8", 2
    while data[at + 1] != 0xDA:
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        if data[at + 1] in (0xDB, 0xC4):
            tables += data[at:at + 2 + length]
        else:
            image += data[at:at + 2 + length]
        at += 2 + length
    return tables + b"\xff\xd9", image + data[at:]


def without_app0(data):
    length = struct.unpack(">H", data[4:6])[0]
    return data[:2] + data[4 + length:] if data[3] == 0xE0 else data


def with_exif_thumbnail(data, thumbnail):
    """APP0 replaced by an Exif APP1 whose IFD1 points at a thumbnail JPEG inside the segment."""
    entries = struct.pack("<HHII", 0x0201, 4, 1, 44) + struct.pack("<HHII", 0x0202, 4, 1, len(thumbnail))
    tiff = b"II*\x00" + struct.pack("<IHI", 8, 0, 14) + struct.pack("<H", 2) + entries + struct.pack("<I", 0) + thumbnail
    app1 = b"\xff\xe1" + struct.pack(">H", 2 + 6 + len(tiff)) + b"Exif\x00\x00" + tiff
    return data[:2] + app1 + without_app0(data)[2:]


def png(width, height, colour_type, pixels, extra=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    per = {2: 3, 3: 1, 6: 4}[colour_type]
    rows = b"".join(b"\x00" + pixels[y * width * per:(y + 1) * width * per] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)) +
            extra + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def magick(source, *options):
    """ImageMagick's convert of a small gradient, written as the last option says."""
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out." + options[-1])
        subprocess.run(["convert", "-size", "%dx%d" % source, "gradient:red-blue", *options[:-1], out], check=True)
        with open(out, "rb") as f:
            return f.read()


J = jpeg(3, 2)
PNG_RGBA = png(2, 2, 6, bytes([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9]))
PLTE = struct.pack(">I", 6) + b"PLTE" + bytes([255, 0, 0, 0, 0, 255])
PLTE += struct.pack(">I", zlib.crc32(PLTE[4:]))
TRNS = struct.pack(">I", 1) + b"tRNS" + b"\x00"
TRNS += struct.pack(">I", zlib.crc32(TRNS[4:]))
PNG_PALETTE = png(3, 1, 3, bytes([0, 1, 0]), PLTE + TRNS)
GIF = magick((4, 3), "-transparent", "red", "gif")
CMYK = magick((4, 3), "-colorspace", "CMYK", "jpg")
TABLES, IMAGE = split(J)
WIDE_TABLES, WIDE_IMAGE = split(without_app0(jpeg(255, 1)))
CAMERA = with_exif_thumbnail(J, jpeg(2, 2))
CAMERA_TABLES, CAMERA_IMAGE = split(CAMERA)
ALPHA = zlib.compress(bytes([0, 0x80, 0xFF, 1, 2, 3]))


def with_frame_size(data, width, height):
    """The JPEG data with its frame header stating another size (its scan stays as it is)."""
    at = data.index(b"\xff\xc0")
    return data[:at + 5] + struct.pack(">HH", height, width) + data[at + 9:]


# A frame header of 10,804 x 10,281 over a scan of 3 x 2, with an alpha plane of 1 KB.
HUGE = with_frame_size(J, 10804, 10281)
HUGE_ALPHA = zlib.compress(bytes(range(256)) * 4)
ID = struct.pack("<H", 1)
TAGS = {
    "jpeg_tables_and_bits": [(8, TABLES), (6, ID + IMAGE), (8, b"\xff\xd9\xff\xd8" + TABLES),
                             (6, ID + b"\xff\xd9\xff\xd8" + IMAGE), (8, b"\xff")],
    "jpeg2_forms": [(21, ID + J), (21, ID + b"\xff\xd9\xff\xd8" + J), (21, ID + TABLES + IMAGE),
                    (21, ID + b"\x89PNG\r\n\x1a\n")],
    "jpeg3": [(35, ID + struct.pack("<I", len(J)) + J + ALPHA), (35, ID + struct.pack("<I", len(J)) + J),
              (35, ID + b"\xff\xff\xff\xff" + J)],
    "jpeg_markers": [(8, WIDE_TABLES), (6, ID + WIDE_IMAGE), (21, ID + CAMERA), (21, ID + CAMERA_TABLES + CAMERA_IMAGE),
                     (8, CAMERA_TABLES), (6, ID + CAMERA_IMAGE),
                     (35, ID + struct.pack("<I", len(CAMERA)) + CAMERA + ALPHA)],
    "embedded": [(21, ID + PNG_RGBA), (21, ID + PNG_PALETTE), (21, ID + GIF), (21, ID + CMYK), (21, ID + J + J),
                 (35, ID + struct.pack("<I", len(PNG_RGBA)) + PNG_RGBA + ALPHA),
                 (35, ID + struct.pack("<I", len(GIF)) + GIF), (35, ID + struct.pack("<I", len(CMYK)) + CMYK + ALPHA),
                 (8, TABLES), (6, ID + split(CMYK)[1])],
    "huge_frame": [(35, ID + struct.pack("<I", len(HUGE)) + HUGE + HUGE_ALPHA)],
    "lossless": [(20, ID + bytes([3, 3, 0, 2, 0, 1]) + zlib.compress(bytes([1, 2, 3, 4, 5, 6, 0, 1, 0, 0, 1, 0, 0, 0]))),
                 (20, ID + bytes([4, 2, 0, 1, 0]) + zlib.compress(b"\x7f\xff\x7c\x00")),
                 (20, ID + bytes([5, 1, 0, 1, 0]) + zlib.compress(b"\x00\x01\x02\x03"))],
    "lossless2": [(36, ID + bytes([3, 2, 0, 1, 0, 1]) + zlib.compress(bytes(range(8)) + b"\x00\x05")),
                  (36, ID + bytes([5, 0xFF, 0xFF, 0xFF, 0xFF]) + zlib.compress(b"\x00" * 20)[:20]),
                  (36, ID + bytes([5, 2, 0, 2, 0]) + b"\x78\x9c\xff\xff\xff")],
}


def record(code, body):
    return bytes([SELECTOR[code]]) + struct.pack("<H", len(body)) + body


def tag(code, body):
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def movie(tags):
    rect = bytes([0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3E, 0x80])
    body = rect + struct.pack("<HH", 0x0C00, 1) + b"".join(tag(c, b) for c, b in tags) + tag(1, b"") + tag(0, b"")
    return b"FWS\x06" + struct.pack("<I", 8 + len(body)) + body


os.makedirs(PICTURES, exist_ok=True)
for name, tags in TAGS.items():
    with open(os.path.join(PICTURES, name), "wb") as f:
        f.write(b"".join(record(c, b) for c, b in tags))
    # Converted as a movie at the full picture cap, the huge frame takes seconds.
    if name == "huge_frame":
        continue
    with open(os.path.join(DRIVER, "pictures_" + name), "wb") as f:
        f.write(movie(tags))
