#!/usr/bin/env python3
"""The module include check flags two units that include each other's
header, directly or through a header, and a header that declares another
unit's function, and nothing else (a longer ring, a header without a source
file, its inline functions, another module's files), on a small tree of its
own."""
import contextlib
import io
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_module_includes  # noqa: E402

FILES = {
    # common ground may hold inline functions, not another unit's declarations.
    "adapters/module0/m_context.h": "inline int Twice(int a) { return 2 * a; }\n[[nodiscard]] int OpenOne(int a);\n",
    # open and table use each other: a planted pair.
    "adapters/module0/m_open.h": '#include "m_context.h"\n[[nodiscard]] int OpenOne(int a);\n',
    "adapters/module0/m_open.cpp": '#include "m_open.h"\n#include "m_table.h"\nint OpenOne(int a) {\n  return a;\n}\n',
    "adapters/module0/m_table.h": '#include "m_context.h"\n',
    "adapters/module0/m_table.cpp": '#include "m_table.h"\n#include "m_open.h"\n#include "m_context.h"\n',
    # flash reaches eeprom through its own header, eeprom includes flash.h.
    "adapters/module0/m_flash.h": '#include "m_eeprom.h"\n',
    "adapters/module0/m_flash.cpp": '#include "m_flash.h"\n',
    "adapters/module0/m_eeprom.h": "#pragma once\n",
    "adapters/module0/m_eeprom.cpp": '#include "m_eeprom.h"\n#include "m_flash.h"\n',
    # a ring of three is one way between each two.
    "adapters/module0/m_a.cpp": '#include "m_b.h"\n',
    "adapters/module0/m_a.h": "#pragma once\n",
    "adapters/module0/m_b.cpp": '#include "m_c.h"\n',
    "adapters/module0/m_b.h": "#pragma once\n",
    "adapters/module0/m_c.cpp": '#include "m_a.h"\n',
    "adapters/module0/m_c.h": "#pragma once\n",
    # each module is checked on its own.
    "adapters/module1/x_one.cpp": '#include "x_two.h"\n',
    "adapters/module1/x_one.h": "#pragma once\n",
    "adapters/module1/x_two.cpp": '#include "../module0/m_open.h"\n',
    "adapters/module1/x_two.h": "#pragma once\n",
}

EXPECTED = {
    "module0: m_open and m_table include each other's header (m_open.cpp:2, m_table.cpp:2)",
    "module0: m_eeprom and m_flash include each other's header (m_eeprom.cpp:2, m_flash.h:1)",
    "module0: m_context.h declares OpenOne, which m_open.cpp defines",
}


def main():
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in FILES.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            code = check_module_includes.main(root)
        found = set(printed.getvalue().splitlines())
    if code != 1 or found != EXPECTED:
        print(f"exit {code}\nmissed: {sorted(EXPECTED - found)}\nunexpected: {sorted(found - EXPECTED)}")
        return 1
    print(f"{len(EXPECTED)} crossings found, nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
