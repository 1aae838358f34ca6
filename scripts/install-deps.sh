#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only when it is missing:
# GCC (the release and optimised trees) and clang 19 with its 32-bit
# sanitizer runtimes and libFuzzer (the tree the tests and the fuzz targets
# run from) and its symbolizer for readable crash reports.
set -euo pipefail

# libbenchmark-dev:i386 is Google Benchmark for 32-bit builds (bench/, run on demand).
packages=(cmake ninja-build ccache make g++ g++-multilib googletest libtomlplusplus-dev python3 libbenchmark-dev:i386
          clang-19 libclang-rt-19-dev llvm-19)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

# Some kernels cannot start 32-bit programs; qemu-i386 runs them there.
need_qemu() {
  local dir
  dir=$(mktemp -d)
  printf 'int main(){return 0;}\n' > "$dir/p.cpp"
  if g++ -m32 "$dir/p.cpp" -o "$dir/p" 2>/dev/null && "$dir/p" 2>/dev/null; then
    rm -rf "$dir"; return 1
  fi
  rm -rf "$dir"; return 0
}

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

install() {
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$@"
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386
  install "${missing[@]}"
fi
if need_qemu && ! command -v qemu-i386 >/dev/null 2>&1; then
  echo "This kernel cannot run 32-bit programs: installing qemu-user"
  install qemu-user
fi
