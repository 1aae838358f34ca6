#!/usr/bin/env python3
"""The layering check flags what crosses a layer, and what a public header
includes beyond the standard library and the other public headers, and
nothing else, on a small tree of its own."""
import contextlib
import io
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_includes  # noqa: E402

LAYERS = """# layer  may also use
module0  lan1g
lan1g
lan10g
"""

FILES = {
    "os/types.h": "#pragma once\n",
    "src/hwl.h": '#include "os/types.h"\n#include <cstdint>\n#include "hwl_operations.def"\n',
    "src/hwl_operations.def": '#include "hwl_internal.h"\n',
    "src/hwl_internal.h": '#include "hwl.h"\n',
    "src/core.cpp": '#include "hwl_internal.h"\n#include "lan1g_api.h"\n#include "../shared/lan1g/lan1g_api.h"\n',
    "shared/lan1g/lan1g_api.h": '#include "hwl_internal.h"\n',
    "shared/lan1g/lan1g_api.cpp": '#include "lan1g_api.h"\n#include "../lan10g/lan10g_api.h"\n#include <windows.h>\n',
    "shared/lan10g/lan10g_api.h": '#include "hwl_internal.h"\n#include "sim/machine.h"\n',
    "adapters/module0/gbe1_i.cpp": '#include "lan1g_api.h"\n#include "hwl_internal.h"\n#include "lan10g_api.h"\n',
    "adapters/module9/stray.cpp": "\n",
    "tool/main.cpp": '#include "os/types.h"\n#include "hwl_internal.h"\n',
}

EXPECTED = {
    "src/hwl.h:1",  # a public header reaching past the standard library
    "src/hwl_operations.def:1",  # a public header including an internal one
    "src/core.cpp:2",  # a family's header from the core
    "src/core.cpp:3",  # the same by a relative path
    "shared/lan1g/lan1g_api.cpp:2",  # another family
    "shared/lan1g/lan1g_api.cpp:3",  # a system header
    "shared/lan10g/lan10g_api.h:2",  # the simulated machine
    "adapters/module0/gbe1_i.cpp:3",  # a family the module does not stand on
    "adapters/module9/stray.cpp",  # a folder the table does not name
    "tool/main.cpp:2",  # the tool does not use the library
}


def main():
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "cmake").mkdir()
        (root / "cmake" / "hwl_layers.txt").write_text(LAYERS)
        for name, text in FILES.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            code = check_includes.main(root)
        found = {line.split(": ")[0] for line in printed.getvalue().splitlines()}
    if code != 1 or found != EXPECTED:
        print(f"exit {code}\nmissed: {sorted(EXPECTED - found)}\nunexpected: {sorted(found - EXPECTED)}")
        return 1
    print(f"{len(EXPECTED)} crossings found, nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
