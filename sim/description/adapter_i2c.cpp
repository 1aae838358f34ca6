#include "sim/description/adapter_i2c.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace sim::description {
namespace {

constexpr std::size_t kSfpBytes = 512;
constexpr std::size_t kNoImageBytes = 7;

struct Sfp {
  std::optional<std::uint8_t> identifier;
  std::optional<std::uint8_t> ethernet;
  std::optional<std::string> image;
  toml::source_region image_where;
  bool present = true;
};

bool OptionalByte(Context& c, const toml::node& n, const std::string& k, std::optional<std::uint8_t>& out) {
  std::uint8_t value = 0;
  if (!c.Number(n, k, 0, 0xFF, value)) return false;
  out = value;
  return true;
}

constexpr Field<Sfp> kSfpFields[] = {
    {"identifier", [](Context& c, const toml::node& n, const std::string& k, Sfp& s) {
       return OptionalByte(c, n, k, s.identifier);
     }},
    {"ethernet", [](Context& c, const toml::node& n, const std::string& k, Sfp& s) {
       return OptionalByte(c, n, k, s.ethernet);
     }},
    {"image", [](Context& c, const toml::node& n, const std::string& k, Sfp& s) {
       s.image.emplace();
       s.image_where = n.source();
       return c.String(n, k, *s.image, 4096);
     }},
    {"present", [](Context& c, const toml::node& n, const std::string& k, Sfp& s) { return c.Bool(n, k, s.present); }},
};

struct Thermal {
  std::vector<std::uint8_t> temperatures;
};

constexpr Field<Thermal> kThermalFields[] = {
    {"temperatures", [](Context& c, const toml::node& n, const std::string& k, Thermal& s) {
       const toml::array* values = c.Array(n, k);
       if (values == nullptr) return false;
       if (values->size() > 4) return c.Fail(n.source(), k, "expected at most four, sensors 0 to 3");
       s.temperatures.assign(values->size(), 0);
       for (std::size_t i = 0; i < values->size(); ++i) {
         if (!c.Number((*values)[i], Index(k, i), 0, 0xFF, s.temperatures[i])) return false;
       }
       return true;
     }},
};

}  // namespace

bool ReadAdapterSfp(Context& c, const toml::node& n, const std::string& k, AdapterSfp& adapter) {
  Sfp sfp;
  if (!ReadFieldTable(c, n, k, kSfpFields, sfp)) return false;
  // Without an image, the bytes up to the two codes (the module pads them).
  adapter.bytes.assign(sfp.image ? kSfpBytes : kNoImageBytes, sfp.image ? 0xFF : 0x00);
  if (sfp.image) {
    const std::string key = Join(k, "image");
    std::filesystem::path path;
    std::string bytes;
    if (!c.FilePath(sfp.image_where, key, *sfp.image, path) ||
        !c.ReadFile(sfp.image_where, key, path, kSfpBytes, bytes)) {
      return false;
    }
    std::copy(bytes.begin(), bytes.end(), adapter.bytes.begin());
  }
  if (sfp.identifier) adapter.bytes[0] = *sfp.identifier;
  if (sfp.ethernet) adapter.bytes[6] = *sfp.ethernet;
  adapter.present = sfp.present;
  return true;
}

bool ReadAdapterThermal(Context& c, const toml::node& n, const std::string& k, std::vector<std::uint8_t>& temperatures) {
  Thermal thermal;
  if (!ReadFieldTable(c, n, k, kThermalFields, thermal)) return false;
  temperatures = std::move(thermal.temperatures);
  return true;
}

}  // namespace sim::description
