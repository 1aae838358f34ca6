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

// An input read as a stream of little-endian values: bytes past its end
// read 0.
class Stream {
 public:
  Stream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Half() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  std::uint32_t Word() { return static_cast<std::uint32_t>(Half() | static_cast<std::uint32_t>(Half()) << 16); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
