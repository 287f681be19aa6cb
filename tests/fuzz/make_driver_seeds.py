#!/usr/bin/env python3
"""Writes the seed corpus of the convert_swf fuzz target: whole movies like the driver's test
fixtures (good, compressed, cut off, mislabelled). Rewrites the files under corpus/convert_swf."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "convert_swf")
RECT = bytes([0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3E, 0x80])  # 14-bit fields, 0..8000 x 0..10000


def tag(code, body=b"", long=False):
    if len(body) >= 63 or long:
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def movie(tags, version=6, rate=0x0C00, length=None, compressed=False, trailing=b""):
    body = RECT + struct.pack("<HH", rate, 1) + b"".join(tags)
    total = 8 + len(body) if length is None else length
    if compressed:
        return b"CWS" + bytes([version]) + struct.pack("<I", total) + zlib.compress(body) + trailing
    return b"FWS" + bytes([version]) + struct.pack("<I", total) + body + trailing


SHAPE = struct.pack("<H", 1) + bytes([0x50, 0x00, 0x19, 0x00, 0x00]) + bytes([1, 0, 0xFF, 0, 0, 0, 0x10, 0x00])
END = tag(0)
SHOW = tag(1)
HERO = [tag(9, bytes([11, 22, 33])), tag(2, SHAPE), tag(56, struct.pack("<HH", 1, 1) + b"hero\0"), SHOW, END]

SCRIPT = (bytes([0x88, 0x05, 0x00, 0x01, 0x00]) + b"a\0" + bytes([0x96, 0x02, 0x00, 0x08, 0x00, 0x1C, 0x12])
          + bytes([0x9D, 0x02, 0x00, 0x01, 0x00, 0x06, 0x07, 0x00]))
TRACE_HI = bytes([0x96, 0x04, 0x00, 0x00]) + b"hi\0" + bytes([0x26, 0x00])
CLIP_ACTIONS = (struct.pack("<HI", 0, 0x20803) + struct.pack("<II", 0x1, len(TRACE_HI)) + TRACE_HI
                + struct.pack("<II", 0x20800, 3) + bytes([13, 0x04, 0x00]) + struct.pack("<I", 0))
CLIP_ACTIONS_V5 = struct.pack("<HH", 0, 0x2) + struct.pack("<HI", 0x2, len(TRACE_HI)) + TRACE_HI + struct.pack("<H", 0)

SEEDS = {
    "hero": movie(HERO),
    "hero_cws": movie(HERO, compressed=True),
    "no_end": movie(HERO[:-1]),
    "fourteen_bytes": b"FWS\x06\x0e\x00\x00\x00" + bytes(6),
    "xyz_signature": b"XYZ" + movie(HERO)[3:],
    "length_zero": movie(HERO, length=0),
    "junk_after_end": movie(HERO, trailing=b"\xaa\xbb\xcc"),
    "past_end": movie([tag(9, b"\x01\x02\x03"), struct.pack("<H", (9 << 6) | 40) + b"\x01"]),
    "long_length": movie([struct.pack("<HI", (9 << 6) | 0x3F, 0xFFFFFFFF)]),
    "imports_morphs": movie([tag(57, b"lib.swf\0" + struct.pack("<HH", 1, 3) + b"x\0"), tag(46, b"\x05\x00\x01"),
                             tag(46, b"\x06\x00\x00"), tag(22, b"\x07"), tag(1021, bytes(70), True), SHOW, END],
                            version=5),
    "every_row": movie([tag(c, bytes([1, 0x20, 0x20, 0])) for c in
                        (56, 46, 6, 8, 14, 15, 18, 21, 35, 36, 39, 34, 28, 43, 26, 12, 48, 10, 13, 37, 11)] + [END],
                       version=5, rate=0x8000),
    "frame_and_clip_actions": movie([tag(2, SHAPE), tag(26, struct.pack("<BHH", 0x82, 1, 1) + CLIP_ACTIONS),
                                     tag(12, SCRIPT), tag(12, b"\0"), SHOW, tag(12, SCRIPT), SHOW, END]),
    "clip_actions_v5": movie([tag(2, SHAPE), tag(26, struct.pack("<BHH", 0x82, 1, 1) + CLIP_ACTIONS_V5),
                              tag(12, SCRIPT[:9]), SHOW, END], version=5),
    # A mask at depth 1 clipping to 6 over a nested mask (resolved, two layers) at depth 3.
    "nested_mask": movie([tag(2, SHAPE), tag(26, bytes([0x42]) + struct.pack("<HHH", 1, 1, 6)),
                          tag(26, bytes([0x42]) + struct.pack("<HHH", 3, 1, 0x8002)),
                          tag(26, bytes([0x02]) + struct.pack("<HH", 4, 1)), SHOW, SHOW, END]),
}



def place(depth, char=1, flags=0x02, rest=b""):
    return tag(26, bytes([flags]) + struct.pack("<HH", depth, char) + rest)


# Hostile main timelines: cut placements, more frames than a header declares, thousands of
# depths, overlong labels and names.
SEEDS.update({
    "timeline_cut_places": movie([tag(2, SHAPE)] + [tag(26, b) for b in (
        b"\x06", b"\x06\x05", b"\x06\x05\x00", b"\x06\x05\x00\x01", b"\x06\x05\x00\x01\x00",
        b"\x06\x05\x00\x01\x00\xc8", b"\x12\x05\x00\x01\x00\x07", b"\x42\x05\x00\x01\x00")]
                                 + [place(2), SHOW, END]),
    # Long enough to walk many frames, short enough to stay far below the fuzzer's time limit
    # (the frame limit itself has a unit test).
    "timeline_4000_frames": movie([tag(2, SHAPE), place(1)] + [SHOW] * 4000 + [END]),
    "timeline_3000_depths": movie([tag(2, SHAPE)] + [place(d) for d in range(3000, 0, -1)]
                                  + [SHOW, tag(28, struct.pack("<H", 1500)), SHOW, END]),
    "timeline_long_names": movie([tag(2, SHAPE), place(1, flags=0x22, rest=b"n" * 1000 + b"\0"),
                                  tag(43, b"L" * 1000 + b"\0"), SHOW,
                                  tag(43, "\u00e9".encode() * 500 + b"\0\x01"), SHOW, END]),
})

def video_stream(sid, frames, codec=2, w=160, h=120):
    return tag(60, struct.pack("<HHHHBB", sid, frames, w, h, 0, codec))


def video_frame(sid, n, data):
    return tag(61, struct.pack("<HH", sid, n) + data)


H263_KEY = bytes([0, 0, 0x80, 0x03, 0x00]) + bytes(range(20))
H263_INTER = bytes([0, 0, 0x80, 0x03, 0x20]) + bytes(range(20))
PLACE_VIDEO = tag(26, bytes([0x06]) + struct.pack("<HH", 1, 5) + bytes([0x00]))

# Video streams: frames in sprites, gaps and earlier numbers, empty streams, cut tags.
SEEDS.update({
    "video_sorenson": movie([video_stream(5, 3), PLACE_VIDEO, video_frame(5, 0, H263_KEY), SHOW,
                             video_frame(5, 1, H263_INTER), SHOW, video_frame(5, 2, H263_INTER), SHOW, END]),
    "video_sprite_frames": movie([video_stream(5, 4, codec=3), video_frame(5, 0, bytes(12)),
                                  tag(39, struct.pack("<HH", 9, 1) + video_frame(5, 1, bytes([0, 0, 0, 0, 0x20]) + bytes(8))
                                      + video_frame(6, 1, bytes(3)) + SHOW + END),
                                  video_frame(5, 3, bytes(15)), video_frame(5, 2, bytes(1)), SHOW, END]),
    "video_empty_and_short": movie([video_stream(1, 0), video_stream(2, 9, codec=4), tag(60, b"\x03\x00\x01"),
                                    tag(61, b"\x01"), tag(61, b"\x02\x00\x05"), tag(39, b"\x01\x00"), SHOW, END]),
    "video_frame_past_end": movie([video_stream(5, 2), video_frame(5, 0, H263_KEY),
                                   tag(39, struct.pack("<HH", 9, 1) + struct.pack("<H", (61 << 6) | 40)
                                       + b"\x05\x00\x01\x00"), END]),
    "video_high_frame_number": movie([video_stream(5, 1, codec=6), video_frame(5, 65535, bytes(9)), SHOW, END],
                                     rate=0x0080),
})

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
