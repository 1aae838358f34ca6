#!/usr/bin/env python3
"""Writes the EEPROM images of machines/xge10.toml into this folder.

Each image fills the 64-word part (little-endian words): the station
address in words 0-2, word 10 marking a valid image (bits 15-14 = 01), the
device ID that names the optics in word 13, the flash window code in word
15 bits 9-10, the rest erased, and word 63 the checksum that makes all the
words add up to 0xBABA (or, for a broken image, one less). Run it again
after changing a row; the images are kept in the repository so that the
description loads without it.
"""
import os
import struct

SUM = 0xBABA

# file, station address, word 13 (the optics' device ID), word 15, checksum good
IMAGES = [
    ("optics_a.bin", "02:7A:1C:10:00:0A", 0x1A10, 0x0200, True),
    ("optics_b_own.bin", "02:7A:1C:10:00:0B", 0x1A11, 0x0000, True),
    ("optics_b_other.bin", "02:7A:1C:10:00:1B", 0x1A11, 0x0000, True),
    ("optics_c.bin", "02:7A:1C:10:00:0C", 0x1A12, 0x0000, True),
    ("bad_checksum.bin", "02:7A:1C:10:00:0D", 0x1A13, 0x0600, False),
]


def image(mac, word13, word15, good):
    data = [0xFFFF] * 64
    octets = [int(part, 16) for part in mac.split(":")]
    for i in range(3):
        data[i] = octets[2 * i] | octets[2 * i + 1] << 8
    data[10] = 0x4000
    data[13] = word13
    data[15] = word15
    data[63] = (SUM - sum(data[:63]) - (0 if good else 1)) & 0xFFFF
    return data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, mac, word13, word15, good in IMAGES:
        with open(os.path.join(here, name), "wb") as out:
            out.write(struct.pack("<64H", *image(mac, word13, word15, good)))


if __name__ == "__main__":
    main()
