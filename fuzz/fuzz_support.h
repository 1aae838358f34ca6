// What the fuzz targets share: a check that stops the run like a sanitizer.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// An image of `bytes`' length from an input's `given` bytes: they start it,
// then either 0xFF follows (as where no image was written) or, `tiled`,
// they repeat to its end.
inline void FillImage(std::vector<std::uint8_t>& bytes, const std::uint8_t* given, std::size_t given_bytes,
                      bool tiled) {
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xFF});
  std::size_t filled = given_bytes < bytes.size() ? given_bytes : bytes.size();
  std::copy(given, given + filled, bytes.begin());
  // Repeated by doubling what is there.
  while (tiled && filled != 0 && filled < bytes.size()) {
    const std::size_t more = filled < bytes.size() - filled ? filled : bytes.size() - filled;
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(more),
              bytes.begin() + static_cast<std::ptrdiff_t>(filled));
    filled += more;
  }
}

}  // namespace fuzz
