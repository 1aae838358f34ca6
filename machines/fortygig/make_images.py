#!/usr/bin/env python3
"""Writes the flash images of machines/fortygig.toml into this folder.

shadow-ram.bin is 02:00.2's shadow RAM (2048 words, size code 2) and
flash-nvm.bin the first 32 KB of its 64 KB flash part, whose first 4 KB are
the same words. The shadow RAM's pointer words place the flash modules in 4 KB
units (bit 15 set) or in bytes (bit 15 clear): modules 1-6 at units 1-6,
module 11 at byte 0x7000, the scratch areas 13 (words 0x40/0x41) and 14
(words 0x46/0x47) at units 8 and 12, four units each, all inside the part
and modules 1-9 outside both areas; modules 7-9 (512 KB each) lie past the
part's end. Words 55, 39 and 40 point to three-word station-address
sections; word 0x2F points to the 1024 words the checksum skips, and word
0x3F makes the rest add up to 0xBABA. Each module holds its number in the
high nibble of every byte, the scratch areas are erased.

serial-flash.bin is 02:00.3's: the first bytes of its small serial part.
Run it again after changing a row; the images are kept in the repository so
that the description loads without it.
"""
import os
import struct

WORDS = 2048
CHECKSUM_WORD = 0x3F
SKIPPED_POINTER = 0x2F
SKIPPED_AT = 0x400
UNIT = 0x1000
MODULES = {  # module: (pointer word, pointer)
    1: (0x03, 0x8001),
    2: (0x04, 0x8002),
    3: (0x09, 0x8003),
    4: (0x07, 0x8004),
    5: (0x0E, 0x8005),
    6: (0x0F, 0x8006),
    7: (0x05, 0x8080),
    8: (0x0C, 0x8100),
    9: (0x0B, 0x8180),
    11: (0x3D, 0x7000),
    13: (0x40, 0x8008),
    14: (0x46, 0x800C),
}
AREA_UNITS = {0x41: 4, 0x47: 4}
STATION = [0x02, 0x7A, 0x1C, 0x40, 0x00, 0x03]
MAC_SECTIONS = {55: 0x100, 39: 0x104, 40: 0x108}
PART_BYTES = 0x10000
IMAGE_BYTES = 0x8000
SERIAL = bytes([0x5A, 0xA5, 0x40, 0x03, 0x01, 0x02, 0x03, 0x04, 0xDE, 0xAD, 0xBE, 0xEF])


def offset(pointer):
    return (pointer & 0x7FFF) * UNIT if pointer & 0x8000 else pointer


def shadow_ram():
    words = [0] * WORDS
    words[0] = 0x0040  # bits 6-7: 01
    words[0x18] = 0x0440  # the NVM's version
    for word, pointer in MODULES.values():
        words[word] = pointer
    for word, units in AREA_UNITS.items():
        words[word] = units
    for word, at in MAC_SECTIONS.items():
        words[word] = at
        for i in range(3):
            words[at + i] = STATION[2 * i] | STATION[2 * i + 1] << 8
    words[SKIPPED_POINTER] = SKIPPED_AT
    for i in range(SKIPPED_AT, WORDS):
        words[i] = 0xFFFF
    total = sum(w for i, w in enumerate(words) if i != CHECKSUM_WORD and i < SKIPPED_AT)
    words[CHECKSUM_WORD] = (0xBABA - total) & 0xFFFF
    return words


def flash(words):
    data = bytearray(b"\xFF" * IMAGE_BYTES)
    data[0:2 * WORDS] = struct.pack("<%dH" % WORDS, *words)
    for module, (_, pointer) in MODULES.items():
        at = offset(pointer)
        if module in (13, 14) or at + UNIT > IMAGE_BYTES:
            continue
        data[at:at + UNIT] = bytes((module << 4) | (i & 0xF) for i in range(UNIT))
    return bytes(data)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    words = shadow_ram()
    assert all(offset(p) + UNIT <= PART_BYTES for m, (_, p) in MODULES.items() if m not in (7, 8, 9))
    with open(os.path.join(folder, "shadow-ram.bin"), "wb") as out:
        out.write(struct.pack("<%dH" % WORDS, *words))
    with open(os.path.join(folder, "flash-nvm.bin"), "wb") as out:
        out.write(flash(words))
    with open(os.path.join(folder, "serial-flash.bin"), "wb") as out:
        out.write(SERIAL)


if __name__ == "__main__":
    main()
