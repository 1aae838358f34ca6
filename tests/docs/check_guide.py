#!/usr/bin/env python3
"""Checks that a guide's code is code the build compiles.

Every fenced block of the guide but shell commands must follow a marker
`<!-- file: PATH -->` (PATH from the checkout) and hold that file's text
exactly, so a snippet cannot drift from the file that is built and run.
Usage: check_guide.py CHECKOUT GUIDE
"""
import pathlib
import re
import sys

MARKER = re.compile(r"<!-- file: (\S+) -->")


def problems(checkout, guide):
    lines = (checkout / guide).read_text().split("\n")
    found = []
    marker = None
    index = 0
    while index < len(lines):
        line = lines[index]
        match = MARKER.fullmatch(line.strip())
        if match:
            marker = (index + 1, match.group(1))
        elif line.startswith("```"):
            language = line[3:].strip()
            end = index + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            body = "\n".join(lines[index + 1:end]) + "\n"
            if marker is not None:
                path = checkout / marker[1]
                if not path.is_file():
                    found.append(f"{guide}:{marker[0]}: no file {marker[1]}")
                elif path.read_text() != body:
                    found.append(f"{guide}:{index + 1}: the block differs from {marker[1]}")
            elif language not in ("sh", "text"):
                found.append(f"{guide}:{index + 1}: a {language or 'plain'} block without a file marker")
            marker = None
            index = end
        elif line.strip():
            marker = None
        index += 1
    return found


def main():
    checkout = pathlib.Path(sys.argv[1])
    found = problems(checkout, sys.argv[2])
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
