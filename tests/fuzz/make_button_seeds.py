#!/usr/bin/env python3
"""Writes the seed corpus of the buttons fuzz target (a pick byte, then a button body; see
buttons.cpp) and the button movies of the convert_swf corpus (files named button_*)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BUTTONS = os.path.join(HERE, "corpus", "buttons")
DRIVER = os.path.join(HERE, "corpus", "convert_swf")
RECT = bytes([0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x3E, 0x80])
# A shape of id 1: bounds, no styles, an end record.
SHAPE = struct.pack("<H", 1) + bytes([0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00])


def record(states, cid, depth, matrix=b"\x00", cxform=b"\x00", extra=b""):
    return bytes([states]) + struct.pack("<HH", cid, depth) + matrix + cxform + extra


def button2(bid, records, conditions, menu=0):
    recs = b"".join(records) + b"\x00"
    out = struct.pack("<HBH", bid, menu, 2 + len(recs) if conditions else 0) + recs
    for i, (c1, c2, actions) in enumerate(conditions):
        size = 0 if i + 1 == len(conditions) else 4 + len(actions)
        out += struct.pack("<HBB", size, c1, c2) + actions
    return out


def button1(bid, records, actions):
    return struct.pack("<H", bid) + b"".join(records) + b"\x00" + actions


def sound_info(sid, flags=0, rest=b""):
    return struct.pack("<HB", sid, flags) + rest


# A matrix with scale and translation, an alpha transform with both term kinds.
MATRIX = bytes([0xC4, 0x40, 0x00, 0x20, 0x00, 0x1A, 0x0A, 0x00])
CXFORM = bytes([0xE4, 0x08, 0x02, 0x00, 0x80, 0x20, 0x08, 0x00])
BLUR = b"\x01\x01" + bytes(9)
RECORDS = [record(15, 1, 1, MATRIX, CXFORM), record(3, 2, 3, extra=BLUR), record(0x2C, 1, 2, extra=b"\x05")]
CONDITIONS = [(0x08, 0, b"\x04\x00"), (0, 13 << 1, b"\x07\x00")]
SOUND = sound_info(9, 0x0C, b"\x01\x00\x01" + bytes(8)) + b"\x00\x00" + sound_info(9, 0x30) + sound_info(9)

FUZZ_SEEDS = {
    "button2": bytes([0x01]) + button2(20, RECORDS, CONDITIONS),
    "button2_menu_no_actions": bytes([0x21]) + button2(20, RECORDS[:1], [], menu=1),
    "button1": bytes([0x00]) + button1(20, [record(5, 1, 1, MATRIX, b""), record(8, 2, 0, b"\x00", b"")], b"\x06\x00"),
    "button2_sound_tail": bytes([0x41]) + button2(20, RECORDS[:1], CONDITIONS[:1]) + SOUND,
}


def tag(code, body=b""):
    if len(body) >= 63:
        return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body
    return struct.pack("<H", (code << 6) | len(body)) + body


def movie(tags, version=6):
    body = RECT + struct.pack("<HH", 0x0C00, 1) + b"".join(tags)
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


PCM = struct.pack("<HBI", 9, 3 << 4 | 3 << 2 | 2 | 1, 4) + bytes(16)
PLACE = lambda cid, depth: bytes([0x02]) + struct.pack("<HH", depth, cid)  # noqa: E731
DRIVER_SEEDS = {
    "button_states": movie([tag(2, SHAPE), tag(14, PCM), tag(34, button2(20, RECORDS, CONDITIONS)),
                            tag(17, struct.pack("<H", 20) + SOUND), tag(34, button2(21, RECORDS, CONDITIONS[1:])),
                            tag(7, button1(22, [record(1, 1, 1, MATRIX, b"")], b"\x07\x00")),
                            tag(26, PLACE(20, 1)), tag(26, PLACE(21, 2)), tag(26, PLACE(22, 3)), tag(1), tag(0)]),
}


def placed(button_tags):
    """A movie of shape 1, the given button tags and a placement of button 20."""
    return movie([tag(2, SHAPE)] + button_tags + [tag(26, PLACE(20, 1)), tag(1), tag(0)])


FULL = button2(20, RECORDS, CONDITIONS)
WIDE = bytearray(FULL)
WIDE[3:5] = b"\xff\xff"  # ActionOffset past the body
LONG_CONDITION = bytearray(button2(21, RECORDS, CONDITIONS))
FIRST_CONDITION = 5 + sum(len(r) for r in RECORDS) + 1
LONG_CONDITION[FIRST_CONDITION:FIRST_CONDITION + 2] = b"\xff\xff"  # CondActionSize past the body
# The hostile fixtures of the button tests, as whole movies.
DRIVER_SEEDS.update({
    "button_cut_record": placed([tag(34, FULL[:5 + len(RECORDS[0]) + 3])]),
    "button_long_lengths": placed([tag(34, bytes(WIDE)), tag(34, bytes(LONG_CONDITION))]),
    "button_many_records": placed([tag(34, button2(20, [record(9, 1, 3)] * 1000, CONDITIONS[:1]))]),
    "button_91_records": placed([tag(7, button1(20, [record(1, 1, 1, b"\x00", b"")] * 91, b"\x07\x00"))]),
    "button_sound_cut": placed([tag(34, FULL), tag(17, struct.pack("<H", 20) + SOUND[:9])]),
})

if __name__ == "__main__":
    os.makedirs(BUTTONS, exist_ok=True)
    for name, data in FUZZ_SEEDS.items():
        with open(os.path.join(BUTTONS, name), "wb") as f:
            f.write(data)
    for name, data in DRIVER_SEEDS.items():
        with open(os.path.join(DRIVER, name), "wb") as f:
            f.write(data)
