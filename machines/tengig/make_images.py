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
(one of them dual rate, for the multispeed port), and the combined flash
images of the tessal and the orvik: two shadow-RAM banks (the first valid,
holding the NVM image above), then the option ROM, the two firmware modules
and the free area where the bank's pointer words put them, with the CRCs
the manageability code validates (the tessal's CRC-8 blocks in its
firmware module, the orvik's table of eight firmware areas in its shadow
RAM) and the firmware versions software reads.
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


def crc8(data):
    """CRC-8, polynomial 0x07, initial value 0, most significant bit first."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc << 1 ^ 0x07 if crc & 0x80 else crc << 1) & 0xFF
    return crc


def word_bytes(words):
    """The bytes of words, low byte first."""
    return [part for word in words for part in (word & 0xFF, word >> 8)]


def firmware_areas(data):
    """The orvik's table of eight firmware areas, from its first word: the
    table's own area (its length word and the seven entries, entry k holding
    the area's distance from word k less k), then one area per data list
    (its length word and the data). Each area's CRC-8 over its words, low
    byte first, follows it as crc << 8."""
    assert len(data) == 7
    first = [8]  # the table's area: the length word and seven entries
    starts = []
    at = 9
    for words in data:
        starts.append(at)
        at += 1 + len(words) + 1
    first += [start - k for k, start in enumerate(starts, 1)]
    area_words = first + [crc8(word_bytes(first)) << 8]
    for words in data:
        area = [1 + len(words)] + list(words)
        area_words += area + [crc8(word_bytes(area)) << 8]
    return area_words


def pointer_crc_block(data):
    """A block a CRC pointer word names: its first word's low byte the
    block's length in words, its high byte the CRC-8 over the block with
    that high byte counted as 0."""
    length = 1 + len(data)
    assert length < 0x100
    crc = crc8(word_bytes([length] + list(data)))
    return [crc << 8 | length] + list(data)


def units(offset):
    """A pointer word that counts 4 KB units (bit 15)."""
    assert offset % 4096 == 0 and offset // 4096 < 0x8000
    return 0x8000 | offset // 4096


# The combined flash images: two shadow-RAM banks (the first valid, bits 7-6
# of its first byte 01; the second an older copy, 10), then the modules the
# pointer words of the bank name, on the smallest flash the size code
# (64 KB << code) gives that holds them.
TESSAL_WORDS = 2048  # one 4 KB bank
TESSAL_FLASH = 0x100000  # code 4
TESSAL_MODULES = {"firmware": 0x10000, "firmware_2": 0x50000, "free": 0x90000, "option_rom": 0xD0000}
TESSAL_MODULE_BYTES = 0x40000  # the firmware modules and the free area; the option ROM runs to the end
TESSAL_POINTERS = {0x0F: units(TESSAL_MODULES["firmware"]), 0x04: units(TESSAL_MODULES["firmware_2"]),
                   0x3E: units(TESSAL_MODULES["free"]), 0x05: units(TESSAL_MODULES["option_rom"])}
# Signature 01 in bits 7-6; bits 8-10 4: the firmware module's CRC region is 0x10000 words.
TESSAL_BANK_WORD0 = 0x0440

ORVIK_BANK_BYTES = 0x4000
ORVIK_FLASH = 0x200000  # code 5
ORVIK_MODULE_BYTES = 0x7D000  # modules 7, 9 and 10 on a flash of at most 2 MB
ORVIK_MODULES = {"firmware": 0x8000, "firmware_2": 0x85000, "option_rom": 0x102000, "free": 0x17F000}
ORVIK_POINTERS = {0x3A: units(ORVIK_MODULES["firmware"]), 0x04: units(ORVIK_MODULES["firmware_2"]),
                  0x05: units(ORVIK_MODULES["option_rom"]), 0x40: units(ORVIK_MODULES["free"]),
                  0x41: ORVIK_MODULE_BYTES // 4096}
ORVIK_BANK_WORD0 = 0x0540
# The table of firmware areas behind word 0x0F, in the shadow RAM.
ORVIK_AREAS = 0x58
# The orvik's LAN 0 address section, after the table of firmware areas: the
# address its firmware update saves and writes back.
ORVIK_LAN_SECTION = 0x78
ORVIK_LAN_ADDRESS = [0x7A02, 0x101C, 0x0006]  # 02:7A:1C:10:06:00, its station address
ORVIK_AREA_DATA = [[0x0101], [0x0202, 0x2020], [0x0303], [0x0404], [0x0505], [0x0606], [0x0707]]

# The tessal's firmware module: word 4 n, then its date and revision at
# words 5 + n to 7 + n (12-15-2026, 2.7), and the CRC pointer words 0, 5, 6,
# 7, 8 and 10 naming blocks inside the module's CRC region. The blocks sit
# past the shadow RAM's word count, so the shadow RAM's own CRC evaluation,
# which reads these pointer words from the flash, finds no block there.
TESSAL_VERSION_SKIP = 6
TESSAL_DATE = (12 << 8 | 15, 2026)
TESSAL_REVISION = 2 << 8 | 7
TESSAL_CRC_POINTERS = (0, 5, 6, 7, 8, 10)
TESSAL_CRC_BLOCKS = 0x900
# The orvik's firmware revision word at byte 0x290 of module 9 (3.18); its
# module 10 carries the word for shadow-RAM word 0x19 in bytes 1534-1535.
ORVIK_REVISION = 3 << 8 | 18
ORVIK_PHY_WORD = 0x0101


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
    # the flash generations: their shadow RAM, the valid bank of the combined
    # images below. Pointer words 4 and 5 point at flash modules and the
    # section behind word 0x0A runs past the end: their rule leaves them out.
    # Word 0 carries the bank signature; word 0x0F points at the tessal's
    # firmware module and at the orvik's table of firmware areas.
    ("tessal-flash.bin", TESSAL_WORDS, True, "T13579-B02", ("02:7A:1C:20:05:00", "02:7A:1C:20:05:01"),
     {0x06: (0x40, [0x0A0B, 0x0C0D, 0x0E0F]), 0x0A: (TESSAL_WORDS - 4, [0x0001, 0x0002, 0x0003, 0x0004])},
     {0x00: TESSAL_BANK_WORD0, 0x18: 0x3021, 0x19: 0x0000, 0x29: 0x3002, **TESSAL_POINTERS}),
    ("orvik-flash.bin", 128, True, 0x00A1B2C3, ("02:7A:1C:20:06:00", "02:7A:1C:20:06:01"),
     {0x06: (0x44, [0x6666, 0x7777]), 0x09: (ORVIK_LAN_SECTION, ORVIK_LAN_ADDRESS)},
     {0x00: ORVIK_BANK_WORD0, 0x18: 0x4012, 0x19: 0x0101, 0x29: 0x4003, **ORVIK_POINTERS,
      0x44 + 5: 0x0000,  # word 6's swap word: LAN 0 is function 0, its address behind word 9
      0x0F: ORVIK_AREAS, **blocks(ORVIK_AREAS, firmware_areas(ORVIK_AREA_DATA))}),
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


def put_words(flash, offset, words):
    flash[offset:offset + 2 * len(words)] = bytes(word_bytes(words))


def tessal_firmware():
    """The tessal's firmware module's words, up to its last block."""
    words = [0xFFFF] * (TESSAL_CRC_BLOCKS + 0x10 * len(TESSAL_CRC_POINTERS))
    words[1:4] = [0x0009, 0x0000, 0x0000]
    words[4] = TESSAL_VERSION_SKIP
    words[5 + TESSAL_VERSION_SKIP:8 + TESSAL_VERSION_SKIP] = [*TESSAL_DATE, TESSAL_REVISION]
    for i, pointer_word in enumerate(TESSAL_CRC_POINTERS):
        assert pointer_word not in (4, *range(5 + TESSAL_VERSION_SKIP, 8 + TESSAL_VERSION_SKIP))
        block = TESSAL_CRC_BLOCKS + 0x10 * i
        words[pointer_word] = block
        words[block:block + 3 + i] = pointer_crc_block([0x1000 * (i + 1) + k for k in range(2 + i)])
    return words


def option_rom():
    """An option ROM's start: its signature and its length in 512-byte units."""
    return [0xAA55, 0x0004]


def combo_image(size, bank_bytes, bank_words, modules, contents):
    """A flash of size bytes, erased but for the two banks and the modules'
    contents (byte offset: words)."""
    flash = bytearray(b"\xff" * size)
    bank = list(bank_words)
    put_words(flash, 0, bank)
    # The older bank: its signature says so.
    stale = [(bank[0] & ~0xC0) | 0x80] + bank[1:]
    put_words(flash, bank_bytes, stale)
    for name, offset in modules.items():
        assert offset >= 2 * bank_bytes and offset % 4096 == 0 and offset < size, name
    for offset, words in contents.items():
        assert offset + 2 * len(words) <= size
        put_words(flash, offset, words)
    return bytes(flash)


def tessal_combo(bank):
    modules = TESSAL_MODULES
    ends = sorted(modules.values()) + [TESSAL_FLASH]
    for name, offset in modules.items():
        end = offset + (TESSAL_MODULE_BYTES if name != "option_rom" else min(0x80000, TESSAL_FLASH - offset))
        assert end <= ends[ends.index(offset) + 1], name
    return combo_image(TESSAL_FLASH, 2 * TESSAL_WORDS, bank, modules, {
        modules["firmware"]: tessal_firmware(),
        modules["firmware_2"]: [0xFFFF, 0x000A],
        modules["option_rom"]: option_rom(),
    })


def orvik_combo(bank):
    modules = ORVIK_MODULES
    offsets = sorted(modules.values())
    for offset, following in zip(offsets, offsets[1:] + [ORVIK_FLASH]):
        assert offset + ORVIK_MODULE_BYTES <= following
    firmware = [0xFFFF] * (0x290 // 2 + 1)
    firmware[1] = 0x0009
    firmware[0x290 // 2] = ORVIK_REVISION
    second = [0xFFFF] * (1536 // 2)
    second[1] = 0x000A
    # bytes 1534 (high) and 1535 (low) of the data
    second[1534 // 2] = (ORVIK_PHY_WORD >> 8) | (ORVIK_PHY_WORD & 0xFF) << 8
    return combo_image(ORVIK_FLASH, ORVIK_BANK_BYTES, bank, modules, {
        modules["firmware"]: firmware,
        modules["firmware_2"]: second,
        modules["option_rom"]: option_rom(),
    })


COMBOS = {"tessal-flash.bin": ("tessal-combo.bin", tessal_combo), "orvik-flash.bin": ("orvik-combo.bin", orvik_combo)}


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
        data = image(words_count, flash_rule, pba, san, sections, extra)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        if name in COMBOS:
            combo, build = COMBOS[name]
            bank = struct.unpack("<%dH" % words_count, data)
            with open(os.path.join(folder, combo), "wb") as out:
                out.write(build(bank))
    for name, identification, diagnostics in SFP_IMAGES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(sfp_image(identification, diagnostics))


if __name__ == "__main__":
    main()
