// The `flash` table's keys that the controller kinds with a serial flash
// part beside them share: `kind` ("spi"), `part` (its JEDEC ID, manufacturer
// byte high), `size` (its bytes, a power of two) and `image` (a raw file of
// its first bytes, relative to the description's folder). A kind puts these
// fields in its own table beside its own keys, so every kind reads them
// alike, and then checks and loads the part with ReadSpiFlashPart.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/description/description.h"

namespace sim::description {

struct SpiFlashPart {
  std::string kind;
  std::optional<std::uint32_t> part;
  std::uint32_t size = 0x10000;
  std::optional<std::string> image;
  toml::source_region image_where;
  std::string image_bytes;  // the file's, once read
};

template <class Draft, SpiFlashPart Draft::*kPart>
inline constexpr Field<Draft> kSpiFlashKindField = {
    "kind", [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return Choice(c, n, k, {"spi"}, (s.*kPart).kind); }};
template <class Draft, SpiFlashPart Draft::*kPart>
inline constexpr Field<Draft> kSpiFlashPartField = {
    "part", [](Context& c, const toml::node& n, const std::string& k, Draft& s) {
      return c.Number(n, k, 0, 0xFFFF, (s.*kPart).part.emplace());
    }};
// `size` from `kLeast` bytes to 8 MB.
template <class Draft, SpiFlashPart Draft::*kPart, std::uint32_t kLeast>
inline constexpr Field<Draft> kSpiFlashSizeField = {
    "size", [](Context& c, const toml::node& n, const std::string& k, Draft& s) {
      std::uint32_t& size = (s.*kPart).size;
      if (!c.Number(n, k, kLeast, 0x800000, size)) return false;
      if (!std::has_single_bit(size)) return c.Fail(n.source(), k, "is a power of two");
      return true;
    }};
template <class Draft, SpiFlashPart Draft::*kPart>
inline constexpr Field<Draft> kSpiFlashImageField = {
    "image", [](Context& c, const toml::node& n, const std::string& k, Draft& s) {
      (s.*kPart).image_where = n.source();
      return c.String(n, k, (s.*kPart).image.emplace(), 4096);
    }};

// The table at `key` gave `part`: its kind and ID are required, and its
// image file is read (at most `size` bytes).
bool ReadSpiFlashPart(Context& context, const toml::node& node, const std::string& key, SpiFlashPart& part);

}  // namespace sim::description
