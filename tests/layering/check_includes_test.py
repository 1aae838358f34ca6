#!/usr/bin/env python3
"""The layering check flags what crosses a layer, what a public header
includes beyond the standard library and the other public headers, the
core or shared code naming a module, and a model's internal header
included from outside its folder, and nothing else, on small trees of its
own."""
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


# The simulated machine's layers: a sound tree, then one upward include of
# each kind planted in it.
SIM_FILES = {
    "sim/core/clock.h": "#pragma once\n",
    "sim/core/clock.cpp": '#include "sim/core/clock.h"\n',
    "sim/hardware/pci.h": '#include "sim/core/clock.h"\n',
    "sim/devices/blocks/register_file.h": '#include "sim/hardware/pci.h"\n',
    "sim/windows/console.h": '#include "sim/core/clock.h"\n',
    "sim/windows/console.cpp": '#include "console.h"\n#include "sim/machine.h"\n',
    "sim/standins/kpa.h": '#include "sim/windows/console.h"\n',
    "sim/machine.h": '#include "os/types.h"\n#include "sim/windows/console.h"\n#include "sim/standins/kpa.h"\n',
    "sim/machine.cpp": '#include "sim/machine.h"\n#include "sim/devices/nic/nic.h"\n#include "sim/description/description.h"\n'
    '#include "sim/devices/nic/nic_internal.h"\n',
    "sim/devices/nic/nic.h": '#include "sim/devices/blocks/register_file.h"\n#include "sim/windows/console.h"\n',
    "sim/devices/nic/nic_internal.h": '#include "sim/devices/nic/nic.h"\n',
    "sim/devices/nic/nic.cpp": '#include "nic.h"\n#include "sim/machine.h"\n#include "nic_internal.h"\n',
    "sim/devices/nic/queues/queue.cpp": '#include "sim/devices/nic/nic_internal.h"\n',
    "tests/nic/nic_test.cpp": '#include "sim/devices/nic/nic.h"\n#include "sim/devices/nic/nic_internal.h"\n',
    "sim/devices/nic/nic_kind.cpp": '#include "nic.h"\n#include "sim/description/description.h"\n',
    "sim/description/description.h": '#include "sim/machine.h"\n#include "sim/devices/nic/nic.h"\n',
    # Planted: each runs back up.
    "sim/core/threads.h": '#include "sim/core/clock.h"\n#include "sim/hardware/pci.h"\n',
    "sim/core/heap.cpp": '#include "sim/machine.h"\n',
    "sim/hardware/ports.h": '#include "../devices/blocks/register_file.h"\n',
    "sim/windows/hid.cpp": '#include "sim/machine.h"\n#include "sim/devices/nic/nic.h"\n',
    "sim/windows/library.h": '#include "sim/machine.h"\n',
    "sim/standins/tactor.cpp": '#include "sim/standins/kpa.h"\n#include "sim/description/description.h"\n',
    "sim/devices/nic/nic_rings.cpp": '#include "sim/description/description.h"\n',
    "sim/devices/other/other.cpp": '#include "../nic/nic_internal.h"\n',
    "fuzz/nic/nic_fuzz.cpp": '#include "../../sim/devices/nic/nic_internal.h"\n',
    "sim/stray.h": "#pragma once\n",
}

SIM_EXPECTED = {
    "sim/core/threads.h:2",  # the core reaching the hardware
    "sim/core/heap.cpp:1",  # a core source reaching the machine
    "sim/hardware/ports.h:1",  # the hardware reaching a block, by a relative path
    "sim/windows/hid.cpp:2",  # the system naming a device model
    "sim/windows/library.h:1",  # a system header reaching the machine
    "sim/standins/tactor.cpp:2",  # a stand-in reaching the description
    "sim/devices/nic/nic_rings.cpp:1",  # a model's source that is not its kind
    "sim/stray.h",  # a file of no layer
    "sim/machine.cpp:4",  # the machine reaching a model's internals
    "sim/devices/other/other.cpp:1",  # another model, by a relative path
    "tests/nic/nic_test.cpp:2",  # a test past the model's public header
    "fuzz/nic/nic_fuzz.cpp:1",  # a fuzz target, by a path from its own folder
}


def sim_main():
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "os").mkdir()
        (root / "os" / "types.h").write_text("#pragma once\n")
        for name, text in SIM_FILES.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        found = {line.split(": ")[0] for line in check_includes.sim_layer_problems(root)}
    if found != SIM_EXPECTED:
        print(f"sim layers:\nmissed: {sorted(SIM_EXPECTED - found)}\nunexpected: {sorted(found - SIM_EXPECTED)}")
        return 1
    print(f"{len(SIM_EXPECTED)} upward or internal includes of the simulated machine found, nothing else")
    return 0


# A registry above the modules, and a core and shared code that reach for
# a module by its header or by one of its names.
MODULE_FILES = {
    "src/hwl_internal.h": "#pragma once\nbool HwlFindModuleForDevice();\n",
    "src/hwl_adapter_i.h": '#include "hwl_internal.h"\nextern const int kHwlGbe1DeviceNames[];\n',
    "src/devicemodules_i.cpp": '#include "hwl_adapter_i.h"\n#include "gbe1_module.h"\n'
    '#include "../adapters/module0/gbe1_module.h"\n#include "adapters/module0/gbe1_module.h"\n'
    "bool ok = _HwlGbe1IsDeviceSupported(nullptr) && HwlFindModuleForDevice();\n"
    "int HwlGbe(int);  // a core name the prefix does not cover: not flagged\n",
    "shared/lan1g/lan1g_osdep.cpp": '#include "hwl_internal.h"\nint read() { return HwlGbe1ReadIo(); }\n',
    "adapters/modules.def": "// slot  folder   record          prefix\nHWL_MODULE(0, module0, kHwlGbe1Module, Gbe1)\n"
    "HWL_MODULE(5, module5, kHwlLan40gModule, Lan40g)\n",
    # The public header of one module's own entry points names that module alone.
    "src/hwl_rdma.h": "int _HwlLan40gInitializeProtocolEngine();\nint _HwlGbe1Open();\n",
    "adapters/module0/gbe1_module.h": '#include "hwl_adapter_i.h"\nextern const int kHwlGbe1Module;\n',
    "adapters/module0/gbe1_module.cpp": '#include "gbe1_module.h"\nconst int kHwlGbe1Module = 0;\n',
    "adapters/registry/builtin_modules.cpp": '#include "hwl_adapter_i.h"\n#include "modules.def"\n'
    '#include "module0/gbe1_module.h"\nconst int* slot0 = &kHwlGbe1Module;\n',
}

MODULE_EXPECTED = {
    "src/hwl_adapter_i.h:2",  # the core declaring a module's table
    "src/devicemodules_i.cpp:2",  # a module's header from the core
    "src/devicemodules_i.cpp:3",  # the same by a relative path
    "src/devicemodules_i.cpp:4",  # the same from the tree's top
    "src/devicemodules_i.cpp:5",  # the core calling a module's function
    "shared/lan1g/lan1g_osdep.cpp:2",  # shared code calling its module
    "src/hwl_rdma.h:2",  # a module's public header naming another module
}


def crossings(files):
    """The exit code of the check on a tree of `files` and the places it
    names."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "cmake").mkdir()
        (root / "cmake" / "hwl_layers.txt").write_text(LAYERS)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            code = check_includes.main(root)
        return code, {line.split(": ")[0] for line in printed.getvalue().splitlines()}


def main():
    failed = 0
    for files, expected in ((FILES, EXPECTED), (MODULE_FILES, MODULE_EXPECTED)):
        code, found = crossings(files)
        if code != 1 or found != expected:
            print(f"exit {code}\nmissed: {sorted(expected - found)}\nunexpected: {sorted(found - expected)}")
            failed = 1
        else:
            print(f"{len(expected)} crossings found, nothing else")
    return failed


if __name__ == "__main__":
    sys.exit(main() | sim_main())
