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
(the prefixes adapters/modules.def gives). The library's public headers
(PUBLIC, what a caller's program includes and the package installs) include
only the standard library and one another. Prints each offending line;
exits 1 when there is one."""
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
PUBLIC = ["src/hwl.h", "src/hwl_operations.def"]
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
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                for folder, pattern in modules:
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
    problems += module_name_problems(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
