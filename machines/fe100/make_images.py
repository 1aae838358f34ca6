#!/usr/bin/env python3
"""Writes the EEPROM images of machines/fe100.toml into this folder.

Each image fills its whole part (64 or 256 little-endian words): the
station address in words 0-2, the board's word 3 (bit 7 the MDI/MDI-X
setting, bit 11 a LOM board whose flash is found through the expansion-ROM
BAR), the version in words 8 and 9 (0xFFFF: none), the rest erased, and the
last word the checksum that makes all the words add up to 0xBABA. Run it
again after changing a row; the images are kept in the repository so that
the description loads without it.
"""
import os
import struct

SUM = 0xBABA

# file, words, station address, word 3, word 8
IMAGES = [
    ("rev8.bin", 64, "02:7A:1C:00:0D:08", 0x0000, 0xFFFF),
    ("rev7.bin", 64, "02:7A:1C:00:0D:07", 0x0000, 0xFFFF),
    ("later.bin", 256, "02:7A:1C:00:0D:50", 0x0080, 0x1234),
    ("fiber.bin", 64, "02:7A:1C:00:0F:10", 0x0000, 0xFFFF),
    ("minipci.bin", 256, "02:7A:1C:00:0D:04", 0x0000, 0xFFFF),
    ("lom.bin", 64, "02:7A:1C:00:0D:01", 0x0800, 0xFFFF),
]


def image(words, mac, word3, word8):
    data = [0xFFFF] * words
    octets = [int(part, 16) for part in mac.split(":")]
    for i in range(3):
        data[i] = octets[2 * i] | octets[2 * i + 1] << 8
    data[3] = word3
    data[8] = word8
    data[9] = 0x0000 if word8 != 0xFFFF else 0xFFFF
    data[words - 1] = (SUM - sum(data[: words - 1])) & 0xFFFF
    return data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, words, mac, word3, word8 in IMAGES:
        with open(os.path.join(here, name), "wb") as out:
            out.write(struct.pack("<%dH" % words, *image(words, mac, word3, word8)))


if __name__ == "__main__":
    main()
