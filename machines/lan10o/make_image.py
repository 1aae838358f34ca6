#!/usr/bin/env python3
"""Writes the EEPROM images of machines/lan10o.toml's boards.

1024 little-endian words. Word 0 is 0x0083: section 1 starts at word 25
(3, doubled, times 4, plus 1). Each section starts with a word of its own,
then its header (low byte: size in 4-word units; high byte: that many again,
minus 1), then its signature. Section 2 holds the station address (words
s + 5 to s + 7, the earlier byte high), the ports' PHY types (word s + 12,
function 0 high byte) and addresses (word s + 56), and in word s + 63 the
sum of words s to s + 62. Section 5 follows section 4 by the sizes of the
headers of sections 2 to 4 and section 4's once more. Run it again after
changing a value; the images are kept in the repository.
"""
import os
import struct

WORDS = 1024
# file: (station address, PHY types, PHY addresses), function 0 in the high bytes
BOARDS = {
    "board.bin": ("02:3E:5D:00:1E:10", 0x0101, 0x0000),  # both ports: type 1, no external PHY
    "phy_board.bin": ("02:3E:5D:00:1E:20", 0x0409, 0x0203),  # firmware PHYs: type 4 at 2, type 9 at 3
    "gigabit_board.bin": ("02:3E:5D:00:1E:30", 0x0200, 0x0100),  # one port: the gigabit PHY at 1
}
# section: (size byte, repeat byte, signature)
SECTIONS = [(16, 0, 0x5746), (16, 0, 0x5753), (8, 0, 0x414D), (8, 0, 0x4F52), (8, 0, 0x464E)]


def image(mac, phy_types, phy_addresses):
    data = [0x0000] * 400 + [0xFFFF] * (WORDS - 400)
    data[0] = 0x0083
    starts = [25]
    for low, high, _ in SECTIONS[:3]:
        starts.append(starts[-1] + low * 4 * (high + 1))
    # Section 5: section 4's start plus the header sizes of sections 2-4 and section 4's again.
    starts.append(starts[3] + sum(s[0] * 4 for s in SECTIONS[1:4]) + SECTIONS[3][0] * 4)
    for start, (low, high, signature) in zip(starts, SECTIONS):
        data[start + 1] = high << 8 | low
        data[start + 2] = signature
    s = starts[1]
    octets = [int(part, 16) for part in mac.split(":")]
    for i in range(3):
        data[s + 5 + i] = octets[2 * i] << 8 | octets[2 * i + 1]
    data[s + 12] = phy_types
    data[s + 56] = phy_addresses
    data[s + 63] = sum(data[s : s + 63]) & 0xFFFF
    return data, starts


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, board in BOARDS.items():
        data, starts = image(*board)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(struct.pack("<%dH" % WORDS, *data))
        print(name, "sections at", starts)


if __name__ == "__main__":
    main()
