#!/usr/bin/env python3
"""No module is linked back: the archives of the core and of the families'
shared code leave no symbol undefined that a module's archive defines (the
registry's table is how the core reaches the modules, through their
records). Usage: check_module_symbols.py NM --lower ARCHIVE... --modules
ARCHIVE... Prints each offending symbol; exits 1 when there is one, or when
the modules' archives show no symbol at all (an nm that cannot read them
would otherwise pass anything)."""
import shutil
import subprocess
import sys

DEFINED = set("ABCDGRSTiu")  # strong external definitions in nm's letters


def symbols(nm, archive):
    """({defined}, {undefined}) external symbols of an archive, mangled."""
    listing = subprocess.run([nm, "-P", "-g", archive], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue  # an archive member's heading
        name, kind = fields[0], fields[1]
        if kind in ("U", "w", "v"):
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined


def readable(names):
    demangler = shutil.which("c++filt")
    if not demangler or not names:
        return names
    shown = subprocess.run([demangler], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
    return [f"{plain} ({name})" if plain and plain != name else name for name, plain in zip(names, shown)]


def main(arguments):
    nm, rest = arguments[0], arguments[1:]
    lower, modules = [], []
    target = None
    for argument in rest:
        if argument in ("--lower", "--modules"):
            target = lower if argument == "--lower" else modules
        elif target is not None:
            target.append(argument)
    if not lower or not modules:
        print(__doc__)
        return 2
    module_symbols = {}
    for archive in modules:
        for name in symbols(nm, archive)[0]:
            module_symbols[name] = archive
    if not module_symbols:
        print(f"{nm} shows no symbol in the modules' archives: nothing was checked")
        return 1
    problems = 0
    for archive in lower:
        crossing = sorted(name for name in symbols(nm, archive)[1] if name in module_symbols)
        for name, shown in zip(crossing, readable(crossing)):
            print(f"{archive}: needs {shown}, defined by {module_symbols[name]}")
            problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
