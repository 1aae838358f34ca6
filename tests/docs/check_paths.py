#!/usr/bin/env python3
"""Checks that a document names only paths the checkout has.

Every name in backticks that looks like a path from the checkout (a `/`
inside it, no `<...>` placeholder, no `*`) must exist, so a checklist cannot point at
a file that moved. Usage: check_paths.py CHECKOUT DOCUMENT
"""
import pathlib
import re
import sys

CODE = re.compile(r"`([^`\s]+)`")


def missing(checkout, document):
    found = []
    text = (checkout / document).read_text()
    for number, line in enumerate(text.split("\n"), 1):
        for name in CODE.findall(line):
            if "/" not in name.strip("/") or "<" in name or "*" in name or name.startswith(("http", "-")):
                continue
            if not (checkout / name.rstrip("/")).exists():
                found.append(f"{document}:{number}: {name} does not exist")
    return found


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    found = missing(pathlib.Path(argv[1]), argv[2])
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
