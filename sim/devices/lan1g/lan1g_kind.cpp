// The gigabit controller as a kind of [[adapter]] (`model = "lan1g"`): its
// personality, its NVM and its fiber link partner.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/limits.h"
#include "sim/description/adapter.h"
#include "sim/devices/lan1g/lan1g.h"

namespace sim::description {
namespace {

struct Lan1gSettings {
  Lan1gPersonality personality = Lan1gPersonality::kGeneric;
  enum class Nvm { kNone, kMicrowire, kSpi } nvm = Nvm::kNone;
  std::vector<std::uint16_t> nvm_words;
  int address_bits = 6;
  std::uint32_t page_bytes = 32;
  std::uint32_t busy_polls = 0;
  Lan1gFiberPartner partner;
};

using L = Lan1gSettings;

struct Nvm {
  std::string kind;
  std::optional<std::uint32_t> words;
  std::optional<int> address_bits;
  std::uint32_t page_bytes = 32;
  std::uint32_t busy_polls = 0;
  std::optional<std::string> image;
  toml::source_region image_where;
};

constexpr Field<Nvm> kNvmFields[] = {
    {"kind", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) { return Choice(c, n, k, {"microwire", "spi"}, s.kind); }},
    {"words", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       std::uint32_t words = 0;
       if (!c.Number(n, k, 1, static_cast<std::int64_t>(kMaxAdapterNvmWords), words)) return false;
       s.words = words;
       return true;
     }},
    {"address_bits", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       int bits = 0;
       if (!c.Number(n, k, 6, 16, bits)) return false;
       s.address_bits = bits;
       return true;
     }},
    {"page_bytes", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) { return c.Number(n, k, 1, 4096, s.page_bytes); }},
    {"busy_polls", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) { return c.Number(n, k, 0, 1000000, s.busy_polls); }},
    {"image", [](Context& c, const toml::node& n, const std::string& k, Nvm& s) {
       s.image.emplace();
       s.image_where = n.source();
       return c.String(n, k, *s.image, 4096);
     }},
};

struct Partner {
  std::string media;
  Lan1gFiberPartner fiber;
};

constexpr Field<Partner> kPartnerFields[] = {
    {"media", [](Context& c, const toml::node& n, const std::string& k, Partner& s) { return Choice(c, n, k, {"fiber"}, s.media); }},
    {"signal", [](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.signal); }},
    {"config_words", [](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.config_words); }},
    {"sync", [](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.sync); }},
    {"invalid_symbols", [](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.invalid_symbols); }},
    {"ability", [](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Number(n, k, 0, 0xFFFF, s.fiber.ability); }},
};

// The NVM: its kind and size, its address width (by default the fewest
// that address every word, at least 6 for Microwire; 8 or 16 for SPI), and
// its contents from a file of little-endian words (the rest erased).
bool ReadNvm(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  Nvm nvm;
  if (!ReadFieldTable(c, n, k, kNvmFields, nvm)) return false;
  if (nvm.kind.empty()) return c.Fail(n.source(), k, "needs a kind");
  const bool spi = nvm.kind == "spi";
  const std::uint32_t words = nvm.words.value_or(spi ? 256 : 64);
  int needed = 0;
  while ((std::uint64_t{1} << needed) < (spi ? 2ull * words : words)) ++needed;
  const int bits = nvm.address_bits.value_or(spi ? (needed <= 9 ? 8 : 16) : std::max(needed, 6));
  if (spi && bits != 8 && bits != 16) return c.Fail(n.source(), Join(k, "address_bits"), "an SPI part has 8 or 16");
  if ((spi ? (bits == 8 ? 9 : 16) : bits) < needed) {
    return c.Fail(n.source(), Join(k, "address_bits"), "too few to address every word");
  }
  adapter.nvm_words.assign(words, 0xFFFF);
  if (nvm.image) {
    const std::string key = Join(k, "image");
    std::filesystem::path path;
    std::string bytes;
    if (!c.FilePath(nvm.image_where, key, *nvm.image, path) ||
        !c.ReadFile(nvm.image_where, key, path, 2 * std::size_t{words}, bytes)) {
      return false;
    }
    if (bytes.size() % 2 != 0) return c.Fail(nvm.image_where, key, "holds half a word");
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto low = static_cast<std::uint8_t>(bytes[i]);
      const auto high = static_cast<std::uint8_t>(bytes[i + 1]);
      adapter.nvm_words[i / 2] = static_cast<std::uint16_t>(low | high << 8);
    }
  }
  adapter.nvm = spi ? L::Nvm::kSpi : L::Nvm::kMicrowire;
  adapter.address_bits = bits;
  adapter.page_bytes = nvm.page_bytes;
  adapter.busy_polls = nvm.busy_polls;
  return true;
}

constexpr Field<L> kLan1gFields[] = {
    {"personality", [](Context& c, const toml::node& n, const std::string& k, L& s) {
       std::string which;
       if (!Choice(c, n, k, {"kelbin", "generic"}, which)) return false;
       s.personality = which == "kelbin" ? Lan1gPersonality::kKelbin : Lan1gPersonality::kGeneric;
       return true;
     }},
    {"nvm", ReadNvm},
    {"partner", [](Context& c, const toml::node& n, const std::string& k, L& s) {
       Partner partner;
       if (!ReadFieldTable(c, n, k, kPartnerFields, partner)) return false;
       if (partner.media.empty()) return c.Fail(n.source(), k, "needs a media");
       s.partner = partner.fiber;
       return true;
     }},
};

std::unique_ptr<AdapterModel> MakeLan1g(Clock& clock, L& settings) {
  auto nic = std::make_unique<Lan1g>(clock, settings.personality);
  nic->partner = settings.partner;
  if (settings.nvm == L::Nvm::kMicrowire) {
    nic->UseMicrowire(std::move(settings.nvm_words), settings.address_bits, settings.busy_polls);
  } else if (settings.nvm == L::Nvm::kSpi) {
    nic->UseSpi(std::move(settings.nvm_words), settings.address_bits, settings.page_bytes, settings.busy_polls);
  }
  nic->Apply();
  return nic;
}

}  // namespace

extern constinit const AdapterKind kLan1gAdapterKind = AdapterKindOf<L, kLan1gFields, MakeLan1g>(Lan1g::kModel);

}  // namespace sim::description
