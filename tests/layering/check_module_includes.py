#!/usr/bin/env python3
"""The files of an adapter module (adapters/moduleN/) include one another one
way. A source file and the header of the same name are one unit, and the
header declares the functions of that source file, no other's; a unit uses
another when one of its files includes the other's header. No two units may
use each other: that is how a module grows into one loop where every file
needs every other. A header with no source file of its name (the module's
context, its record layouts) is common ground and belongs to no unit.
Prints each pair that uses each other and each function a header declares
for another unit; exits 1 when there is one."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# A function declared at the top of a header (its name is on the first line),
# and one defined at the top of a source file.
DECLARED = re.compile(r"^(?!inline|constexpr|static|using|return|typedef)(?:\[\[\w+\]\]\s*)?(?:[\w:]+[\s*&]+)+(\w+)\(", re.M)
DEFINED = re.compile(r"^(?:[\w:<>]+[\s*&]+)+(\w+)\([^;{]*\)\s*(?:const\s*)?\{", re.M)


def units(folder):
    """{unit: its files} of the stems that have a source file."""
    found = {}
    for path in sorted(folder.iterdir()):
        if path.suffix in {".cpp", ".h"}:
            found.setdefault(path.stem, []).append(path)
    return {stem: files for stem, files in found.items() if any(f.suffix == ".cpp" for f in files)}


def uses(folder, files, known):
    """The units whose header one of `files` includes, each with the first
    line that does."""
    found = {}
    for path in files:
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = (path.parent / match.group(1)).resolve()
            if target.parent != folder.resolve() or target.suffix != ".h" or target.stem not in known:
                continue
            found.setdefault(target.stem, f"{path.name}:{number}")
    return found


def strangers(folder, table):
    """A function one unit's header declares and another unit's source
    defines: a header that speaks for other files makes their users its own."""
    defined = {}
    for unit, files in table.items():
        for path in files:
            if path.suffix == ".cpp":
                for name in DEFINED.findall(path.read_text(errors="replace")):
                    defined.setdefault(name, unit)
    problems = []
    for path in sorted(folder.glob("*.h")):
        for name in DECLARED.findall(path.read_text(errors="replace")):
            owner = defined.get(name)
            if owner is not None and owner != path.stem:
                problems.append(f"{folder.name}: {path.name} declares {name}, which {owner}.cpp defines")
    return problems


def pairs(folder):
    table = units(folder)
    edges = {unit: uses(folder, files, table) for unit, files in table.items()}
    problems = []
    for unit in sorted(edges):
        for other, where in sorted(edges[unit].items()):
            if other != unit and unit < other and unit in edges.get(other, {}):
                problems.append(f"{folder.name}: {unit} and {other} include each other's header "
                                f"({where}, {edges[other][unit]})")
    return problems + strangers(folder, table)


def main(root):
    problems = []
    for folder in sorted((root / "adapters").glob("module*")):
        if folder.is_dir():
            problems += pairs(folder)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
