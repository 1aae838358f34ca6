#include "sim/description/adapter_nvm.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/limits.h"

namespace sim::description {
namespace {

struct Nvm {
  std::span<const std::string_view> kinds;
  std::string kind;
  std::optional<std::uint32_t> words;
  std::optional<int> address_bits;
  std::uint32_t page_bytes = 32;
  std::uint32_t busy_polls = 0;
  std::vector<std::pair<std::string, toml::source_region>> serial_keys;  // present: a serial part's only
  std::optional<std::string> image;
  toml::source_region image_where;
};

constexpr Field<Nvm> kNvmFields[] = {
    {"kind", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) { 
       return Choice(c, n, k, s.kinds, s.kind);
     }},
    {"words", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       std::uint32_t words = 0;
       if (!c.Number(n, k, 1, static_cast<std::int64_t>(kMaxAdapterNvmWords), words)) return false;
       s.words = words;
       return true;
     }},
    {"address_bits", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       s.serial_keys.emplace_back(k, n.source());
       int bits = 0;
       if (!c.Number(n, k, 6, 16, bits)) return false;
       s.address_bits = bits;
       return true;
     }},
    {"page_bytes", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       s.serial_keys.emplace_back(k, n.source());
       return c.Number(n, k, 1, 4096, s.page_bytes);
     }},
    {"busy_polls", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       s.serial_keys.emplace_back(k, n.source());
       return c.Number(n, k, 0, 1000000, s.busy_polls);
     }},
    {"image", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       s.image.emplace();
       s.image_where = n.source();
       return c.String(n, k, *s.image, 4096);
     }},
};

struct MicrowireDraft {
  std::span<const std::uint32_t> sizes;
  std::optional<std::uint32_t> words;
  std::optional<std::string> image;
  toml::source_region image_where;
  MicrowireEepromSetup eeprom;
};

constexpr Field<MicrowireDraft> kMicrowireFields[] = {
    {"image",
     [](Context& c, const toml::node& n, const std::string& k, MicrowireDraft& s) {
       s.image_where = n.source();
       return c.String(n, k, s.image.emplace(), 4096);
     }},
    {"busy_polls", [](Context& c, const toml::node& n, const std::string& k,
                      MicrowireDraft& s) { return c.Number(n, k, 0, 1000000, s.eeprom.busy_polls); }},
    {"busy_forever", [](Context& c, const toml::node& n, const std::string& k,
                        MicrowireDraft& s) { return c.Bool(n, k, s.eeprom.busy_forever); }},
    {"words",
     [](Context& c, const toml::node& n, const std::string& k, MicrowireDraft& s) {
       // A part of one size has no such key.
       if (s.sizes.size() < 2) return c.Fail(n.source(), k, "unknown key");
       if (!c.Number(n, k, 0, std::int64_t{s.sizes.back()}, s.words.emplace())) return false;
       if (std::find(s.sizes.begin(), s.sizes.end(), *s.words) != s.sizes.end()) return true;
       std::string sizes;
       for (const std::uint32_t size : s.sizes) {
         sizes += sizes.empty() ? "is " : size == s.sizes.back() ? " or " : ", ";
         sizes += std::to_string(size);
       }
       return c.Fail(n.source(), k, sizes);
     }},
};

}  // namespace

bool ReadMicrowireEeprom(Context& c, const toml::node& n, const std::string& k, std::span<const std::uint32_t> sizes,
                         MicrowireEepromSetup& eeprom) {
  MicrowireDraft draft;
  draft.sizes = sizes;
  if (!ReadFieldTable(c, n, k, kMicrowireFields, draft)) return false;
  const std::uint32_t words = draft.words.value_or(sizes.front());
  std::vector<std::uint16_t> image;
  if (draft.image && !ReadWordFile(c, draft.image_where, Join(k, "image"), *draft.image, words, image)) return false;
  image.resize(words, 0xFFFF);
  draft.eeprom.words = std::move(image);
  eeprom = std::move(draft.eeprom);
  return true;
}

bool ReadWordFile(Context& c, const toml::source_region& where, const std::string& key, const std::string& name,
                  std::uint32_t most, std::vector<std::uint16_t>& words) {
  std::filesystem::path path;
  std::string bytes;
  if (!c.FilePath(where, key, name, path) || !c.ReadFile(where, key, path, 2 * std::size_t{most}, bytes)) {
    return false;
  }
  if (bytes.size() % 2 != 0) return c.Fail(where, key, "holds half a word");
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<std::uint8_t>(bytes[i]);
    const auto high = static_cast<std::uint8_t>(bytes[i + 1]);
    words.push_back(static_cast<std::uint16_t>(low | high << 8));
  }
  return true;
}

// A flash is reached through the word registers only: it has no serial keys.
bool ReadAdapterNvm(Context& c, const toml::node& n, const std::string& k, std::span<const std::string_view> kinds,
                    AdapterNvm& adapter) {
  Nvm nvm;
  nvm.kinds = kinds;
  if (!ReadFieldTable(c, n, k, kNvmFields, nvm)) return false;
  if (nvm.kind.empty()) return c.Fail(n.source(), k, "needs a kind");
  const bool spi = nvm.kind == "spi";
  const bool flash = nvm.kind == "flash";
  if (flash && !nvm.serial_keys.empty()) {
    return c.Fail(nvm.serial_keys.front().second, nvm.serial_keys.front().first, "a flash has no serial lines");
  }
  const std::uint32_t words = nvm.words.value_or(spi ? 256 : flash ? 2048 : 64);
  int needed = 0;
  while ((std::uint64_t{1} << needed) < (spi ? 2ull * words : words)) ++needed;
  const int bits = nvm.address_bits.value_or(spi ? (needed <= 9 ? 8 : 16) : std::max(needed, 6));
  if (spi && bits != 8 && bits != 16) return c.Fail(n.source(), Join(k, "address_bits"), "an SPI part has 8 or 16");
  if ((spi ? (bits == 8 ? 9 : 16) : bits) < needed) {
    return c.Fail(n.source(), Join(k, "address_bits"), "too few to address every word");
  }
  adapter.words.assign(words, 0xFFFF);
  if (nvm.image) {
    std::vector<std::uint16_t> image;
    if (!ReadWordFile(c, nvm.image_where, Join(k, "image"), *nvm.image, words, image)) return false;
    std::copy(image.begin(), image.end(), adapter.words.begin());
  }
  adapter.kind = spi ? AdapterNvm::Kind::kSpi : flash ? AdapterNvm::Kind::kFlash : AdapterNvm::Kind::kMicrowire;
  adapter.address_bits = bits;
  adapter.page_bytes = nvm.page_bytes;
  adapter.busy_polls = nvm.busy_polls;
  return true;
}

}  // namespace sim::description
