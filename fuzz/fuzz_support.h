// What the fuzz targets share: a check that stops the run like a sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A wrong result is a finding as much as a crash: print it and abort, so
// libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

inline std::string Text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
