#!/usr/bin/env python3
"""Writes the flash image of machines/lan10o.toml's two-function board.

The first 4 KB of its 1 MB part (the rest stays erased): byte i holds
(i * 7 + 3) & 0xFF, a pattern no erase leaves, so the library finds the
flash written. Run it again after changing it; the image is kept in the
repository.
"""
import os

BYTES = 4096


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "flash.bin"), "wb") as out:
        out.write(bytes((i * 7 + 3) & 0xFF for i in range(BYTES)))


if __name__ == "__main__":
    main()
