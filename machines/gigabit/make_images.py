#!/usr/bin/env python3
"""Writes the NVM images and integrated NVMs of machines/gigabit.toml into this folder.

Each image is 64 little-endian words (the part's other words read erased):
the station address in words 0-2, flow control (both pause bits) in word
0x0F, an erased LED word and no alternate address, and the checksum word
0x3F that makes the 64 words add up to 0xBABA. Some families read more at
start-up: their rows say which words and why; two families also check the
sections of the other LAN functions, which their images carry (SECTIONS).
The families whose manageability firmware checks its own blocks get them,
with their CRCs, in a larger part (MANAGEABILITY). Run it again after
changing a row; the images are kept in the repository so that the
description loads without it.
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
    # the SPI part's size word: (0x12 >> 10) & 7 = s gives 1 << (s + 7) = 512
    # words, bit 9 its 16 address bits
    ("sarrow-copper.bin", "02:7A:1C:00:10:90", {0x12: 0x0A00}),
    # the same family's smaller part: 256 words, 8 address bits
    ("nessil-copper.bin", "02:7A:1C:00:10:B0", {0x12: 0x0400}),
    # the size word from this family on: bits 10-13 = s gives 1 << (s + 6)
    # words, signed by bits 14-15 = 01 and a non-zero low nibble; the part
    # locks it, so an image write must find it already right
    ("dunvick-serdes.bin", "02:7A:1C:00:10:D5", {0x12: 0x4C01}),
    # the LED default these types take as it is; bit 15 of word 0x23 already
    # set, so validation has no fix-up to store into the flash; the opcodes
    # of its protected flash part: sector erase 0x20 (word 0x11 high byte)
    # over 4 KB sectors (word 0x12 bit 2), chip erase 0x60 (word 0x4A high
    # byte)
    ("ombrey-flash.bin", "02:7A:1C:00:10:F0", {0x04: 0x1811, 0x23: 0x8000, 0x11: 0x2000, 0x12: 0x0004, 0x4A: 0x6000}),
    # flow control without the manageability bits 13-14 this family reads
    # from the same word: full pause, no manageability
    ("ralvo-copper.bin", "02:7A:1C:00:11:00", {0x04: 0x1811, 0x0F: 0x1000}),
    ("prattonlan-copper.bin", "02:7A:1C:00:11:20", {0x12: 0x0C00}),
    ("calbrin-sgmii.bin", "02:7A:1C:00:11:A0", {0x12: 0x0C00}),
    ("pellam-copper.bin", "02:7A:1C:00:11:90", {0x12: 0x0C00}),
    # these three check the sections of all four LAN functions (0x00, 0x80,
    # 0xC0, 0x100), so their images hold three more 64-word sections that
    # checksum (see SECTIONS); word 0x03 bit 15 tells the trevant so
    ("trevant-copper.bin", "02:7A:1C:00:11:B0", {0x03: 0x8000}),
    ("tamsin-copper.bin", "02:7A:1C:00:11:C0", {}),
    ("wexley-copper.bin", "02:7A:1C:00:11:D0", {}),
    # the shadow RAM's flash: the LED default this family replaces by its own;
    # the firmware at 0x3000 (word 0x10: bit 15, 4 KB units)
    ("fennick-flash.bin", "02:7A:1C:00:11:E0", {0x10: 0x8003}),
]

# Images that carry the other LAN functions' sections after their own: each
# 64 words, zero but for the last, which makes the section add up to 0xBABA;
# the words between them read erased.
SECTIONS = {"trevant-copper.bin", "tamsin-copper.bin", "wexley-copper.bin"}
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


def image_words(address, extra, size=WORDS):
    """The part's words: the common ones, erased past the first 64."""
    octets = [int(part, 16) for part in address.split(":")]
    words = [0] * WORDS + [0xFFFF] * (size - WORDS)
    for i in range(3):
        words[i] = octets[2 * i] | octets[2 * i + 1] << 8
    for index, value in {**COMMON, **extra}.items():
        words[index] = value
    return words


def checksum(words):
    words[CHECKSUM_WORD] = (SUM - sum(words[:CHECKSUM_WORD])) & 0xFFFF
    assert sum(words[:WORDS]) & 0xFFFF == SUM


def image(address, extra):
    words = image_words(address, extra)
    checksum(words)
    return struct.pack("<%dH" % WORDS, *words)


# ---- manageability blocks ---------------------------------------------------
# The families whose manageability firmware checks its configuration get a
# part large enough for their blocks (512 words where a block is found
# through a pointer word, which needs more than 510), the blocks themselves
# and their CRCs. CRC-8 is polynomial 0x07 from 0 over the image's bytes,
# low byte of each word first.


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def le_bytes(words):
    return struct.pack("<%dH" % len(words), *words)


def swap(word):
    return (word >> 8 | word << 8) & 0xFFFF


def fill(words, first, count, seed):
    """Data words of a block: any values but erased ones."""
    for k in range(count):
        words[first + k] = (seed << 8 | k) & 0x7FFF


def asf1(words, crc_word, start_byte):
    """CRC of the 367 bytes from start_byte into crc_word's high byte."""
    crc = crc8(le_bytes(words)[start_byte:start_byte + 367])
    words[crc_word] = crc << 8 | (words[crc_word] & 0xFF)


def asf2(words, area):
    """Words 0x100-0x190 and 92 at the area word 0xF8 names (byte-swapped),
    then the byte-swapped check word that makes their byte-swapped sum 0."""
    words[0xF8] = swap(area)
    fill(words, 0x100, 0x91, 0x21)
    fill(words, area, 92, 0x22)
    total = sum(swap(w) for w in words[0x100:0x191] + words[area:area + 92])
    words[area + 92] = swap(-total & 0xFFFF)


def pointer_block(words, pointer_word, at, length, seed):
    """A block at `at` named by pointer_word: its first word's low byte the
    length in words (itself included), the high byte the CRC-8 of the block
    with that high byte counted as 0."""
    words[pointer_word] = at
    fill(words, at + 1, length - 1, seed)
    words[at] = length
    words[at] = crc8(le_bytes(words[at:at + length])) << 8 | length


def area_block(words, pointer_word, at, length, seed):
    """An area at `at`: its length, the CRC-8 of the words after, the words."""
    words[pointer_word] = at
    words[at] = length
    fill(words, at + 2, length, seed)
    words[at + 1] = crc8(le_bytes(words[at + 2:at + 2 + length]))


def asf1_blocks(words, blocks):
    """ASF1 CRC word 0xF7 over the bytes from 0x80 (words 0x60-0xF6 carry
    data; the configuration words below stay as the rows set them), and
    pointer blocks from 0x180 on, past the CRC's bytes."""
    fill(words, 0x60, 0x97, 0x11)
    # the pointer words may lie in the CRC's bytes: set them first
    for n, pointer_word in enumerate(blocks):
        pointer_block(words, pointer_word, 0x180 + 0x10 * n, 8, 0x30 + n)
    asf1(words, 0xF7, 0x80)


def tamsin_blocks(words):
    """The table at word 0x51's value p: blocks at p + 3, p + 7 and p + 11,
    an area at p + 15; the mode (bits 8-10 of the word after the p + 3 block's
    first) stays 0, so the extra blocks are not looked for."""
    p = 0x150
    words[0x51] = p
    words[p:p + 16] = [0] * 16
    for n, offset in enumerate((3, 7, 11)):
        pointer_block(words, p + offset, 0x160 + 0x10 * n, 8, 0x40 + n)
    area_block(words, p + 15, 0x190, 8, 0x50)


# file -> (part size in words, the builder of what it carries beyond the
# common words); the checksum comes after.
MANAGEABILITY = {
    "lomrey-copper.bin": (256, lambda w: asf1_blocks(w, [])),
    "grisby2-serdes.bin": (256, lambda w: asf1_blocks(w, [])),
    "ombrey-flash.bin": (2048, lambda w: asf1_blocks(w, [])),
    "sarrow-copper.bin": (512, lambda w: (asf1_blocks(w, []), asf2(w, 0x1A0))),
    # without the ASF2 area (word 0xF8 = 0), which the smaller part cannot hold
    "nessil-copper.bin": (256, lambda w: (w.__setitem__(0xF8, 0), asf1_blocks(w, []))),
    # mode word 0x13 = 0: the blocks of 0xFA and 0xFB only
    "dunvick-serdes.bin": (512, lambda w: asf1_blocks(w, [0xFA, 0xFB])),
    # mode word 0x13 = 0: word 0x44 = 0x40 puts the ASF1 CRC in 0xB7 + 0x40
    "prattonlan-copper.bin": (512, lambda w: (w.__setitem__(0x44, 0x40), asf1_blocks(w, [0x45]))),
    # mode word 0x54 = 0: word 0x56 = 0x40, as above; blocks of 0x50 and 0x57
    "pellam-copper.bin": (512, lambda w: (w.__setitem__(0x56, 0x40), asf1_blocks(w, [0x50, 0x57]))),
    "calbrin-sgmii.bin": (512, lambda w: (w.__setitem__(0x56, 0x40), asf1_blocks(w, [0x50, 0x57]))),
    # no blocks while mode word 0x54 is 0, but a checksum update rewrites all
    # four sections (word 0x03 bit 15 says each carries one)
    "trevant-copper.bin": (512, lambda w: None),
    "tamsin-copper.bin": (512, tamsin_blocks),
    "wexley-copper.bin": (512, tamsin_blocks),
}


def sections(words):
    """Each section 64 words, zero but for the last, which makes the section
    add up to 0xBABA."""
    for offset in SECTION_OFFSETS:
        words[offset:offset + WORDS] = [0] * (WORDS - 1) + [SUM]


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


def managed(name, address, extra):
    size, build = MANAGEABILITY[name]
    words = image_words(address, extra, size)
    if name in SECTIONS:
        sections(words)
    build(words)
    checksum(words)
    return le_bytes(words)


# A fennick on protected flash (written module by module): the flash's first
# 32 KB hold bank 0 of the shadow RAM, an option ROM at 0x2000 (the flash is
# larger than a megabyte, so it has one), a firmware of 16 KB at 0x4000
# (word 0x10 = 0x8004) and the free area for the next at 0x8000 (word 0x40 =
# 0x8008, word 0x41 its 4 KB pages). The shadow RAM's word 0x12 high byte
# 0x4A marks the bank valid.
FENNICK_PROTECTED = ("fennick-protected-shadow.bin", "fennick-protected-flash.bin", "02:7A:1C:00:12:20")
FENNICK_LAYOUT = {0x10: 0x8004, 0x12: 0x4A00, 0x40: 0x8008, 0x41: 0x0004}


def fennick_protected(address):
    words = image_words(address, FENNICK_LAYOUT, 2048)
    checksum(words)
    flash = bytearray(le_bytes(words)) + bytearray(b"\xff" * (0x8000 - 0x1000))
    for i in range(0x2000, 0x4000):
        flash[i] = (i * 7) & 0xFF
    for i in range(0x4000, 0x8000):
        flash[i] = (i * 13 + 1) & 0xFF
    return le_bytes(words), bytes(flash)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, address, extra in IMAGES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(managed(name, address, extra) if name in MANAGEABILITY else image(address, extra))
    for name, address, extra in FLASHES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(flash(address, extra))
    shadow_name, flash_name, address = FENNICK_PROTECTED
    shadow, flash_bytes = fennick_protected(address)
    with open(os.path.join(folder, shadow_name), "wb") as out:
        out.write(shadow)
    with open(os.path.join(folder, flash_name), "wb") as out:
        out.write(flash_bytes)
    for name, address, extra in INVMS:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(invm(address, extra))


if __name__ == "__main__":
    main()
