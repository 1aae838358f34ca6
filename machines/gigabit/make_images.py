#!/usr/bin/env python3
"""Writes the NVM images and integrated NVMs of machines/gigabit.toml into this folder.

Each image is 64 little-endian words (the part's other words read erased):
the station address in words 0-2, flow control (both pause bits) in word
0x0F, an erased LED word and no alternate address, and the checksum word
0x3F that makes the 64 words add up to 0xBABA. Some families read more at
start-up: their rows say which words and why; two families also check the
sections of the other LAN functions, which their images carry (SECTIONS). Run it again after changing a
row; the images are kept in the repository so that the description loads
without it.
"""
import os
import struct

WORDS = 64
CHECKSUM_WORD = 0x3F
SUM = 0xBABA

# file, station address, words that differ from the common ones
IMAGES = [
    ("kelbin-fiber.bin", "02:7A:1C:00:10:10", {}),
    ("plimsby-copper.bin", "02:7A:1C:00:10:20", {}),
    ("cobbet-fiber.bin", "02:7A:1C:00:10:31", {}),
    ("lomrey-copper.bin", "02:7A:1C:00:10:40", {}),
    # the SerDes output amplitude the second revisions load into PHY register 26
    ("grisby2-serdes.bin", "02:7A:1C:00:10:83", {0x06: 0x0007}),
    # the SPI part's size: (0x12 >> 10) & 7 = s gives 1 << (s + 7) = 256 words
    ("sarrow-copper.bin", "02:7A:1C:00:10:90", {0x12: 0x0400}),
    ("nessil-copper.bin", "02:7A:1C:00:10:B0", {0x12: 0x0400}),
    ("dunvick-serdes.bin", "02:7A:1C:00:10:D5", {}),
    # the LED default these types take as it is; bit 15 of word 0x23 already
    # set, so validation has no fix-up to store into the flash
    ("ombrey-flash.bin", "02:7A:1C:00:10:F0", {0x04: 0x1811, 0x23: 0x8000}),
    # flow control without the manageability bits 13-14 this family reads
    # from the same word: full pause, no manageability
    ("ralvo-copper.bin", "02:7A:1C:00:11:00", {0x04: 0x1811, 0x0F: 0x1000}),
    ("prattonlan-copper.bin", "02:7A:1C:00:11:20", {}),
    ("calbrin-sgmii.bin", "02:7A:1C:00:11:A0", {}),
    ("pellam-copper.bin", "02:7A:1C:00:11:90", {}),
    ("trevant-copper.bin", "02:7A:1C:00:11:B0", {}),
    # these two check the sections of all four LAN functions (0x00, 0x80,
    # 0xC0, 0x100), so their images hold three more 64-word sections that
    # checksum (see SECTIONS)
    ("tamsin-copper.bin", "02:7A:1C:00:11:C0", {}),
    ("wexley-copper.bin", "02:7A:1C:00:11:D0", {}),
    # the shadow RAM's flash: the LED default this family replaces by its own
    ("fennick-flash.bin", "02:7A:1C:00:11:E0", {}),
]

# Images that carry the other LAN functions' sections after their own: each
# 64 words, zero but for the last, which makes the section add up to 0xBABA;
# the words between them read erased.
SECTIONS = {"tamsin-copper.bin", "wexley-copper.bin"}
SECTION_OFFSETS = [0x80, 0xC0, 0x100]

# NVMs in the chipset flash of MAC types 19-24: 2048 words, the valid-bank
# signature (bits 15:14 = 10b) in word 0x13 and the LED default's bit 15 in
# word 0x23 already set; the checksum word 0x3F still makes 0x00-0x3F add up.
FLASH_WORDS = 2048
FLASHES = [
    ("baltreelan-flash.bin", "02:7A:1C:00:11:30", {0x13: 0x8000, 0x23: 0x8000}),
    ("baltreelan2-flash.bin", "02:7A:1C:00:11:40", {0x13: 0x8000, 0x23: 0x8000}),
    ("tollandlan-flash.bin", "02:7A:1C:00:11:50", {0x13: 0x8000, 0x23: 0x8000}),
    ("strelllan-flash.bin", "02:7A:1C:00:11:60", {0x13: 0x8000, 0x23: 0x8000}),
    ("strell2lan-flash.bin", "02:7A:1C:00:11:70", {0x13: 0x8000, 0x23: 0x8000}),
    ("strell-yorvel-flash.bin", "02:7A:1C:00:11:80", {0x13: 0x8000, 0x23: 0x8000}),
]

# Integrated NVMs (64 little-endian dwords at most, the rest read 0, which
# ends the record list): file, station address, further words. Each word is
# a word-autoload record, value << 16 | word << 9 | 1. The wrenby's has no
# word 0x1F, so software reads that word's default. The version area is read
# from its end: dword 61 names version 1.2 (field one, bits 12:3, major in
# bits 9:4, minor in 3:0) of image type 3 (bits 28:23), which the empty
# dword 60 before it lets stand: the text "01.2-3".
INVMS = [
    ("wrenby-invm.bin", "02:7A:1C:00:11:F0", {0x04: 0x0819}),
]
INVM_VERSION_DWORD = 61
INVM_VERSION = (0x12 << 3) | (3 << 23)

COMMON = {
    0x03: 0x0000,  # compatibility
    0x04: 0xFFFF,  # LED configuration: the default
    0x05: 0x1234,  # image version: 1.35 (1.34 from the tamsin on)
    0x06: 0xFFFF,  # SerDes amplitude: leave it
    0x07: 0xFFFF,  # PHY mode: leave it
    0x08: 0x1234,  # PBA number
    0x09: 0x5678,
    0x0A: 0x0000,  # initialisation control 1
    0x0F: 0x3000,  # initialisation control 2: pause and asymmetric pause; software pins all inputs
    0x37: 0xFFFF,  # no alternate station address
}


def image(address, extra):
    octets = [int(part, 16) for part in address.split(":")]
    words = [0] * WORDS
    for i in range(3):
        words[i] = octets[2 * i] | octets[2 * i + 1] << 8
    for index, value in {**COMMON, **extra}.items():
        words[index] = value
    words[CHECKSUM_WORD] = (SUM - sum(words[:CHECKSUM_WORD])) & 0xFFFF
    assert sum(words) & 0xFFFF == SUM
    return struct.pack("<%dH" % WORDS, *words)


def sections():
    """Words 0x40 to the end of the last section."""
    words = [0xFFFF] * (SECTION_OFFSETS[-1] + WORDS)
    for offset in SECTION_OFFSETS:
        words[offset:offset + WORDS] = [0] * (WORDS - 1) + [SUM]
    return struct.pack("<%dH" % (len(words) - WORDS), *words[WORDS:])


def flash(address, extra):
    return image(address, extra) + b"\xff\xff" * (FLASH_WORDS - WORDS)


def invm(address, extra):
    octets = [int(part, 16) for part in address.split(":")]
    words = {i: octets[2 * i] | octets[2 * i + 1] << 8 for i in range(3)}
    words.update(extra)
    records = [value << 16 | word << 9 | 1 for word, value in sorted(words.items())]
    assert len(records) < INVM_VERSION_DWORD - 1  # the list ends before the version area's dwords
    dwords = records + [0] * (INVM_VERSION_DWORD - len(records)) + [INVM_VERSION]
    return struct.pack("<%dI" % len(dwords), *dwords)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, address, extra in IMAGES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(image(address, extra) + (sections() if name in SECTIONS else b""))
    for name, address, extra in FLASHES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(flash(address, extra))
    for name, address, extra in INVMS:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(invm(address, extra))


if __name__ == "__main__":
    main()
