#!/usr/bin/env python3
# Writes search.avi, the small animation the detection page plays while it listens on the bus:
# an uncompressed RIFF AVI of 8 frames, 32x16 pixels, 24-bit, a dot running along a bus line.
import struct

W, H, FRAMES, USEC = 32, 16, 8, 125000


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def lst(kind, data):
    return chunk(b"LIST", kind + data)


def frame(n):
    rows = []
    for y in range(H):  # DIB rows bottom-up, each padded to 4 bytes (32*3 already is)
        row = bytearray()
        for x in range(W):
            on_line = y == H // 2
            dot = abs(x - (n * W // FRAMES + 2)) <= 1 and abs(y - H // 2) <= 1
            row += bytes((0, 0, 200)) if dot else (bytes((128, 128, 128)) if on_line else bytes((255, 255, 255)))
        rows.append(bytes(row))
    return b"".join(rows)


size = W * H * 3
avih = struct.pack("<IIIIIIIIII4I", USEC, size * 8, 0, 0x10, FRAMES, 0, 1, size, W, H, 0, 0, 0, 0)
strh = b"vids" + b"DIB " + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, 8, 0, FRAMES, size, 0xFFFFFFFF, 0,
                                       0, 0, W, H)
strf = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, size, 0, 0, 0, 0)
hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
movi_body, index, offset = b"", b"", 4
for n in range(FRAMES):
    c = chunk(b"00db", frame(n))
    index += b"00db" + struct.pack("<III", 0x10, offset, size)
    offset += len(c)
    movi_body += c
data = b"AVI " + hdrl + lst(b"movi", movi_body) + chunk(b"idx1", index)
with open(__file__.replace("make_search_avi.py", "search.avi"), "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(data)) + data)
