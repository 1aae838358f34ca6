#!/usr/bin/env python3
"""Writes the NVM images of machines/tengig.toml into this folder.

Each image fills the whole part, as small as its size code allows, and
holds: a section behind a pointer word that the checksum covers, the PBA
(as a number in words 0x15-0x16, or as text: 0xFAFA in word 0x15 and a
block of length-word plus text behind the pointer in word 0x16), the SAN
MAC block behind word 0x28 (port 0, then port 1, three words each, low
byte first), version words, on the SFP boards the SFP list behind word
0x2B (pairs of module kind and script offset) with their scripts, on the
velnik the thermal-sensor block behind word 0x26, and the checksum word 0x3F: words 0-0x3E and
the sections behind pointer words 3-14 add up to 0xBABA with it. The flash
generations' rule leaves out pointer words 4 and 5 and any section not
wholly inside the NVM; their images carry such sections, so a checksum by
the other rule would not validate. Run it again after changing a row; the
images are kept in the repository so that the description loads without it.
It also writes the EEPROMs of the SFP modules plugged into the fiber ports
(one of them dual rate, for the multispeed port).
"""
import os
import struct

CHECKSUM_WORD = 0x3F
SUM = 0xBABA
PBA_WORD = 0x15
SAN_POINTER = 0x28

SFP_LIST_WORD = 0x2B
THERMAL_WORD = 0x26
# Module kinds the SFP list names: the first generation's SR module, and the
# second generation's SR/LR module in port 0 and port 1.
SR_FIRST_GENERATION = 1
SRLR_PORT0 = 5
SRLR_PORT1 = 6
# The first generation's PHY script for its SR module: a first word skipped,
# start of list, 5 ms, two registers of device 1 from 0xC000, end of list.
NL_SCRIPT = [0x0000, 0xF000, 0x0005, 0x1002, 0xC000, 0x1111, 0x2222, 0xFFFF]
# The board's thermal sensors: one sensor of type 0, low-threshold delta
# 5 degrees; sensor 0 of the chip, caution at 90 degrees, board location 1.
THERMAL_BLOCK = [1 | 0 << 3 | 5 << 6, 90 | 0 << 8 | 1 << 10]


def blocks(address, data):
    """Words at address and on, as further words of an image."""
    return {address + i: value for i, value in enumerate(data)}


# file, words, flash rule, PBA (a number, or text), SAN MACs (ports 0, 1),
# sections (pointer word: address, data words; the address's word is the
# length), and further words
IMAGES = [
    # 256 words on 8 address bits: words from 128 on need the ninth in the opcode
    ("dorran-spi.bin", 256, False, 0x12345678, ("02:7A:1C:20:03:00", "02:7A:1C:20:03:01"),
     {0x06: (0x40, [0x1111, 0x2222, 0x3333]), 0x0C: (0xF0, [0x0F0F, 0xF0F0])},
     {0x2A: 0x0120, SFP_LIST_WORD: 0x70, **blocks(0x70, [0x0000, SR_FIRST_GENERATION, 0x78, 0xFFFF]),
      **blocks(0x78, NL_SCRIPT)}),
    # 128 words on 16 address bits
    ("velnik-spi.bin", 128, False, "V24680-A01", ("02:7A:1C:20:04:00", "02:7A:1C:20:04:01"),
     {0x06: (0x40, [0x0102, 0x0304])},
     {0x18: 0x2105, 0x19: 0x1003, 0x29: 0x2001, 0x2A: 0x0210,
      SFP_LIST_WORD: 0x68, **blocks(0x68, [0x0000, SRLR_PORT0, 0x6E, SRLR_PORT1, 0x6E, 0xFFFF]),
      **blocks(0x6E, [0x0000, 0xFFFF]),
      THERMAL_WORD: 0x78, **blocks(0x78, THERMAL_BLOCK)}),
    # the flash generations: pointer words 4 and 5 and the section that runs
    # past the end are left out by their rule
    ("tessal-flash.bin", 128, True, "T13579-B02", ("02:7A:1C:20:05:00", "02:7A:1C:20:05:01"),
     {0x04: (0x48, [0xAAAA]), 0x05: (0x4C, [0x5555, 0x1234]), 0x06: (0x40, [0x0A0B, 0x0C0D, 0x0E0F]),
      0x0A: (0x7C, [0x0001, 0x0002, 0x0003, 0x0004])}, {0x18: 0x3021, 0x19: 0x0000, 0x29: 0x3002}),
    ("orvik-flash.bin", 128, True, 0x00A1B2C3, ("02:7A:1C:20:06:00", "02:7A:1C:20:06:01"),
     {0x04: (0x48, [0x4444]), 0x06: (0x40, [0x6666, 0x7777])}, {0x18: 0x4012, 0x19: 0x0101, 0x29: 0x4003}),
]

PBA_BLOCK = 0x60
SAN_BLOCK = 0x50


def mac_words(text):
    octets = [int(part, 16) for part in text.split(":")]
    return [octets[2 * i] | octets[2 * i + 1] << 8 for i in range(3)]


def sum_words(words, flash_rule):
    """The sum the checksum word completes to 0xBABA."""
    size = len(words)
    total = sum(words[:CHECKSUM_WORD])
    for pointer_word in range(0x03, 0x0F):
        if flash_rule and pointer_word in (0x04, 0x05):
            continue
        pointer = words[pointer_word]
        if pointer in (0, 0xFFFF) or (flash_rule and pointer >= size):
            continue
        length = words[pointer]
        if length in (0, 0xFFFF) or (flash_rule and pointer + length >= size):
            continue
        assert pointer + length < size, "the other rule reads only inside the part"
        total += sum(words[pointer + 1:pointer + length + 1])
    return total & 0xFFFF


def image(words_count, flash_rule, pba, san, sections, extra):
    words = [0xFFFF] * words_count
    for i in range(CHECKSUM_WORD):
        words[i] = 0x0000
    for pointer_word in range(0x03, 0x0F):
        words[pointer_word] = 0xFFFF
    for pointer_word, (address, data) in sections.items():
        words[pointer_word] = address
        # a section may run past the part's end: only the words inside are kept
        for i, value in enumerate([len(data)] + data):
            if address + i < words_count:
                words[address + i] = value
    if isinstance(pba, int):
        words[PBA_WORD] = pba >> 16
        words[PBA_WORD + 1] = pba & 0xFFFF
    else:
        text = pba.encode("ascii")
        assert len(text) % 2 == 0
        words[PBA_WORD] = 0xFAFA
        words[PBA_WORD + 1] = PBA_BLOCK
        words[PBA_BLOCK] = len(text) // 2 + 1
        for i in range(0, len(text), 2):
            words[PBA_BLOCK + 1 + i // 2] = text[i] << 8 | text[i + 1]
    words[0x17] = 0xFFFF  # no FCoE block
    words[0x27] = 0xFFFF  # no alternative SAN block
    words[SAN_POINTER] = SAN_BLOCK
    words[SAN_BLOCK:SAN_BLOCK + 6] = mac_words(san[0]) + mac_words(san[1])
    for index, value in extra.items():
        words[index] = value
    words[CHECKSUM_WORD] = (SUM - sum_words(words, flash_rule)) & 0xFFFF
    assert (sum_words(words, flash_rule) + words[CHECKSUM_WORD]) & 0xFFFF == SUM
    return struct.pack("<%dH" % words_count, *words)


# SFP modules' EEPROMs: 256 identification bytes (0xA0) and the 256 of the
# diagnostic page (0xA2). file, the identification bytes set (the rest 0)
# and the diagnostic page's bytes set.
SFP_IMAGES = [
    # 10GBASE-SR, also 1000BASE-SX
    ("sfp-sr.bin", {0: 3, 3: 0x10, 6: 0x01, 37: 0x02, 38: 0x7A, 39: 0x1C}, {0x5F: 0x3C}),
    # a passive copper cable
    ("sfp-cable.bin", {0: 3, 8: 0x04, 37: 0x02, 38: 0x7A, 39: 0x1C, 60: 0x01}, {0x5F: 0x5A}),
    # dual rate: 10GBASE-SR and 1000BASE-SX with a rate identifier, its soft
    # rate select (bit 3 of diagnostic bytes 110 and 118) high: 10 Gb/s
    ("sfp-dual.bin", {0: 3, 3: 0x10, 6: 0x01, 13: 0x02, 37: 0x02, 38: 0x7A, 39: 0x1C}, {0x5F: 0x3C, 110: 0x08, 118: 0x08}),
]
SFP_VENDOR = b"ARVANE OPTICS   "  # bytes 20-35


def sfp_image(identification, diagnostics):
    data = bytearray(512)
    data[20:36] = SFP_VENDOR
    for offset, value in identification.items():
        data[offset] = value
    for offset, value in diagnostics.items():
        data[256 + offset] = value
    return bytes(data)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, words_count, flash_rule, pba, san, sections, extra in IMAGES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(image(words_count, flash_rule, pba, san, sections, extra))
    for name, identification, diagnostics in SFP_IMAGES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(sfp_image(identification, diagnostics))


if __name__ == "__main__":
    main()
