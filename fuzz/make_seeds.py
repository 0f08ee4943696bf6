#!/usr/bin/env python3
"""Writes a few small JPEG streams with EXIF and ICC segments as fuzz seeds."""
import os
import struct
import sys


def seg(marker, contents):
    return bytes([0xFF, marker]) + struct.pack(">H", len(contents) + 2) + contents


def tiff(order, ifd0, exif_ifd=None, gps_ifd=None):
    e = "<" if order == "II" else ">"
    head = order.encode() + struct.pack(e + "HI", 42, 8)

    def ifd(entries, start, extra_next=True):
        body = struct.pack(e + "H", len(entries))
        data = b""
        data_at = start + 2 + 12 * len(entries) + (4 if extra_next else 0)
        for tag, typ, count, value in entries:
            if len(value) <= 4:
                body += struct.pack(e + "HHI", tag, typ, count) + value.ljust(4, b"\0")
            else:
                body += struct.pack(e + "HHII", tag, typ, count, data_at + len(data))
                data += value
        if extra_next:
            body += struct.pack(e + "I", 0)
        return body + data

    entries = list(ifd0)
    # Pointers are patched once the IFD0 size is known.
    n_ptr = (exif_ifd is not None) + (gps_ifd is not None)
    probe = ifd(entries + [(34665, 4, 1, b"\0" * 4)] * n_ptr, 8)
    at = 8 + len(probe)
    sub = b""
    if exif_ifd is not None:
        entries.append((34665, 4, 1, struct.pack(e + "I", at)))
        block = ifd(exif_ifd, at, False)
        sub += block
        at += len(block)
    if gps_ifd is not None:
        entries.append((34853, 4, 1, struct.pack(e + "I", at)))
        sub += ifd(gps_ifd, at, False)
    return head + ifd(entries, 8) + sub


def jpeg(app_segments):
    out = b"\xFF\xD8" + seg(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    out += b"".join(app_segments)
    out += seg(0xDB, bytes(65)) + seg(0xC0, b"\x08\0\x01\0\x01\x01\x01\x11\0")
    out += seg(0xDA, b"\x01\x01\0\0\x3F\0") + b"\x12\x34\xFF\0\x56\xFF\xD9"
    return out


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for order in ("II", "MM"):
        e = "<" if order == "II" else ">"
        t = tiff(order,
                 [(274, 3, 1, struct.pack(e + "H", 6)), (282, 5, 1, struct.pack(e + "II", 72, 1)),
                  (271, 2, 6, b"Maker\0")],
                 exif_ifd=[(33434, 5, 1, struct.pack(e + "II", 1, 100)), (36864, 7, 4, b"0230")],
                 gps_ifd=[(0, 1, 4, b"\x02\x03\0\0"), (2, 5, 3, struct.pack(e + "6I", 1, 1, 2, 1, 3, 1))])
        exif = seg(0xE1, b"Exif\0\0" + t)
        icc = [seg(0xE2, b"ICC_PROFILE\0" + bytes([k, 2]) + bytes([k]) * 40) for k in (2, 1)]
        with open(os.path.join(folder, f"seed_{order}.jpg"), "wb") as f:
            # Exif APP1 first, as cameras write it, then JFIF and the ICC chunks.
            f.write(b"\xFF\xD8" + exif + jpeg(icc)[2:])
    with open(os.path.join(folder, "seed_plain.jpg"), "wb") as f:
        f.write(jpeg([]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "corpus")
