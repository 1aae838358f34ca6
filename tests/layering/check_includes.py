#!/usr/bin/env python3
"""Product code reaches the platform only through the seam (os/): it includes
the C++ standard library, its own headers and os/, never an operating-system
header or the simulated machine (sim/). The library keeps to its layers
(cmake/hwl_layers.txt, the table the build links by): the core (src/) uses
only itself; a family's shared code (shared/<family>/) the core and the
families its row names; an adapter module (adapters/moduleN/) the core and
its family's shared code; the registry (adapters/registry/, with the list of
built-in modules adapters/modules.def) the core and the modules; the tool
(tool/) only itself. The core and the shared code name no module's symbol
(the prefixes adapters/modules.def gives), but for a public header that
offers callers a module's own entry points (MODULE_API). The library's public headers
(PUBLIC, what a caller's program includes and the package installs) include
only the standard library and one another. The simulated machine's
layers point one way, and a device model's internal headers
(sim/devices/<model>/*_internal.h) are included only from the model's own
folder. Prints each offending line; exits 1 when there is one."""
import fnmatch
import pathlib
import re
import sys

PRODUCT = ["os", "tool", "src", "adapters", "shared"]
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem
format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())
PUBLIC = ["src/hwl.h", "src/hwl_operations.def", "src/hwl_rdma.h"]
# Public headers that declare a module's own entry points for callers, beyond
# the generic API: each may name the symbols of the module its row gives.
MODULE_API = {"src/hwl_rdma.h": "module5"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_table(root):
    """{layer: [layers it may also use]} from cmake/hwl_layers.txt."""
    table = {}
    for line in (root / "cmake" / "hwl_layers.txt").read_text().splitlines():
        words = line.split()
        if words and not line.startswith("#"):
            table[words[0]] = words[1:]
    return table


def layer_folder(root, layer):
    return root / ("adapters" if layer.startswith("module") else "shared") / layer


def allowed_folders(root, path, table):
    """The folders a product file's quoted includes may resolve in (besides
    its own folder, and os/ through the seam)."""
    relative = path.relative_to(root).parts
    top = relative[0]
    if top == "os":
        return [root / "os"]
    if top == "tool":
        return [root / "tool"]
    if top == "src":
        return [root / "src"]
    registry = registry_folders(root, relative)
    if registry is not None:
        return registry
    layer = relative[1] if len(relative) > 2 else None
    if layer not in table:
        return None  # a folder the table does not know
    return [layer_folder(root, layer)] + [layer_folder(root, used) for used in table[layer]] + [root / "src"]


def registry_folders(root, relative):
    """The registry and the list of built-in modules stand above every
    module: they may use the core and any module (None for other files)."""
    if relative[0] == "adapters" and (relative[1] == "registry" or relative[1:] == ("modules.def",)):
        return [root / "adapters", root / "src"]
    return None


MODULE_ROW = re.compile(r"^\s*HWL_MODULE\(\s*\d+\s*,\s*(\w+)\s*,\s*\w+\s*,\s*(\w+)\s*\)", re.MULTILINE)


def module_names(root):
    """(folder, pattern of the names the module exports) per row of the list
    of built-in modules: Hwl<prefix>..., _Hwl<prefix>... and kHwl<prefix>..."""
    listed = root / "adapters" / "modules.def"
    if not listed.is_file():
        return []
    return [(folder, re.compile(rf"\b[_k]?Hwl{prefix}\w*"))
            for folder, prefix in MODULE_ROW.findall(listed.read_text())]


def module_name_problems(root):
    """The core and the families' shared code reach a module only through
    the record the registry holds and the contexts the module fills: a line
    of theirs that names a module's symbol (code or comment) ties them to
    that module."""
    modules = module_names(root)
    problems = []
    for top in ("src", "shared"):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in {".h", ".hpp", ".cpp", ".cc", ".inc", ".def"}:
                continue
            where = path.relative_to(root)
            offered = MODULE_API.get(where.as_posix())
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                for folder, pattern in modules:
                    if folder == offered:
                        continue
                    for name in pattern.findall(line):
                        problems.append(f"{where}:{number}: names {name} of the module in adapters/{folder}")
    return problems


def within(path, folder):
    try:
        path.resolve().relative_to(folder.resolve())
        return True
    except ValueError:
        return False


def includes(path):
    """(line number, "<" or '"', name) of each include of a file."""
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        found = INCLUDE.match(line)
        if found:
            yield (number, *found.groups())


def public_header_problems(root):
    """A public header that reaches an internal one, or anything but the
    standard library, hands the caller what the library keeps to itself."""
    public = {(root / name).resolve() for name in PUBLIC}
    problems = []
    for name in PUBLIC:
        path = root / name
        if not path.is_file():
            continue
        for number, kind, included in includes(path):
            if kind == "<" and included in STANDARD:
                continue
            if kind == '"' and (path.parent / included).resolve() in public:
                continue
            problems.append(f"{name}:{number}: public header includes \"{included}\", which is not public")
    return problems


# The simulated machine's layers, lowest first. A file belongs to the layer
# of the most specific row that names it (a folder, or a pattern of file
# names); it includes headers of its own layer and of the layers its row
# names, never one above. The sources (.cpp) of the layers in SIM_SEAM serve
# the seam's calls, which reach the whole machine: they may include
# sim/machine.h too, which their own headers never do. A model's
# *_internal.h headers stay in its folder, from anywhere in the tree.
SIM_LAYERS = """
# layer      files                                      may include
core         sim/core/                                  -
hardware     sim/hardware/                              core
blocks       sim/devices/blocks/                        core hardware
windows      sim/windows/                               core hardware
standins     sim/standins/                              core hardware windows
machine      sim/machine.h                              core hardware windows standins
models       sim/devices/                               core hardware blocks windows machine
description  sim/description/ sim/devices/*/*_kind.cpp  core hardware blocks windows standins machine models
assembly     sim/machine.cpp                            core hardware blocks windows standins machine models description
"""
SIM_SEAM = {"windows", "standins"}


def sim_layer_table():
    """[(layer, [places], {layers it may include})], lowest first."""
    rows = []
    for line in SIM_LAYERS.strip().splitlines():
        if line.startswith("#"):
            continue
        layer, *rest = line.split()
        places = [word for word in rest if word.startswith("sim/")]
        uses = {word for word in rest if not word.startswith("sim/") and word != "-"}
        rows.append((layer, places, uses))
    return rows


def sim_layer_of(relative, rows):
    """The layer of a file (a path relative to the root, with slashes): the
    row whose place matches it most specifically, or None."""
    best, best_length = None, -1
    for layer, places, _ in rows:
        for place in places:
            if place.endswith("/"):
                matches = relative.startswith(place)
            else:
                matches = fnmatch.fnmatchcase(relative, place)
            if matches and len(place) > best_length:
                best, best_length = layer, len(place)
    return best


def sim_layer_problems(root):
    """An include of the simulated machine that runs back up its layers."""
    rows = sim_layer_table()
    uses = {layer: used for layer, _, used in rows}
    problems = []
    if not (root / "sim").is_dir():
        return problems
    for path in sorted((root / "sim").rglob("*")):
        if path.suffix not in {".h", ".cpp", ".def", ".inc"}:
            continue
        relative = path.relative_to(root).as_posix()
        layer = sim_layer_of(relative, rows)
        if layer is None:
            problems.append(f"{relative}: in no layer of the simulated machine")
            continue
        for number, kind, name in includes(path):
            if kind == "<":
                continue
            # Where the compiler finds it: beside the file, then from the root.
            target = next((c for c in (path.parent / name, root / name) if c.is_file()), None)
            if target is None:
                continue
            try:
                included = target.resolve().relative_to(root.resolve()).as_posix()
            except ValueError:
                continue
            if not included.startswith("sim/"):
                continue
            to = sim_layer_of(included, rows)
            if to == layer or to in uses[layer]:
                continue
            if path.suffix == ".cpp" and layer in SIM_SEAM and included == "sim/machine.h":
                continue
            problems.append(f"{relative}:{number}: the {layer} layer includes \"{name}\" of the {to or 'no'} layer")
    return problems + internal_header_problems(root)


def source_files(root):
    """Every source file of the tree (not the build trees)."""
    for top in sorted(root.iterdir()):
        if not top.is_dir() or top.name.startswith((".", "build")):
            continue
        for path in sorted(top.rglob("*")):
            if path.suffix in {".h", ".hpp", ".cpp", ".cc", ".def", ".inc"}:
                yield path


def internal_header_problems(root):
    """A model's internal headers (sim/devices/<model>/*_internal.h: its
    registers, state and helpers) are its own: a file outside the header's
    folder that includes one (a test, a fuzz target, another model, the
    machine) reaches past the model's public header."""
    problems = []
    for path in source_files(root):
        relative = path.relative_to(root).as_posix()
        for number, kind, name in includes(path):
            if kind == "<" or not name.endswith("_internal.h"):
                continue
            target = next((c for c in (path.parent / name, root / name) if c.is_file()), None)
            if target is None:
                continue
            try:
                included = target.resolve().relative_to(root.resolve())
            except ValueError:
                continue
            if included.parts[0] != "sim" or within(path, target.parent):
                continue
            owner = included.parent.as_posix()
            problems.append(f"{relative}:{number}: includes \"{name}\", internal to {owner}/")
    return problems


def main(root):
    table = layer_table(root)
    problems = []
    for folder in PRODUCT:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in {".h", ".hpp", ".cpp", ".cc", ".inc", ".def"}:
                continue
            allowed = allowed_folders(root, path, table)
            where = path.relative_to(root)
            if allowed is None:
                problems.append(f"{where}: in a folder that cmake/hwl_layers.txt does not name")
                continue
            for number, kind, name in includes(path):
                if kind == "<":
                    if name not in STANDARD:
                        problems.append(f"{where}:{number}: system header <{name}>")
                    continue
                if name.startswith("sim/"):
                    problems.append(f"{where}:{number}: simulated machine header \"{name}\"")
                    continue
                if name.startswith("os/"):
                    if (root / name).is_file():
                        continue
                    problems.append(f"{where}:{number}: \"{name}\" is not in os/")
                    continue
                # Where the compiler finds it: beside the file, then in the
                # include folders of what this layer links.
                candidates = [path.parent / name] + [folder / name for folder in allowed]
                target = next((c for c in candidates if c.is_file()), None)
                if target is None:
                    problems.append(f"{where}:{number}: \"{name}\" is not in its layer or a layer it may use")
                elif not any(within(target, folder) for folder in allowed):
                    problems.append(f"{where}:{number}: \"{name}\" reaches outside its layer")
    problems += public_header_problems(root)
    problems += sim_layer_problems(root)
    problems += module_name_problems(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
