// The [[adapter]] section: network controllers modelled behind their
// registers (sim/devices/lan1g/), each on a PCI function of its own.
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/description/description.h"
#include "sim/core/limits.h"

namespace sim::description {
namespace {

using A = AdapterDescription;

// Keys read before the others, or by the entry as a whole.
bool Taken(Context&, const toml::node&, const std::string&, A&) { return true; }

bool Choice(Context& c, const toml::node& n, const std::string& k, std::initializer_list<std::string_view> choices,
            std::string& out) {
  if (!c.String(n, k, out, 64)) return false;
  for (std::string_view choice : choices) {
    if (out == choice) return true;
  }
  std::string list;
  for (std::string_view choice : choices) list += (list.empty() ? "\"" : ", \"") + std::string(choice) + "\"";
  return c.Fail(n.source(), k, "expected one of " + list);
}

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
bool ReadNvm(Context& c, const toml::node& n, const std::string& k, A& adapter) {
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
  adapter.nvm = spi ? AdapterDescription::Nvm::kSpi : AdapterDescription::Nvm::kMicrowire;
  adapter.address_bits = bits;
  adapter.page_bytes = nvm.page_bytes;
  adapter.busy_polls = nvm.busy_polls;
  return true;
}

constexpr Field<A> kAdapterFields[] = {
    {"bus", Taken},
    {"device", Taken},
    {"function", Taken},
    {"model", [](Context& c, const toml::node& n, const std::string& k, A&) {
       std::string model;
       return Choice(c, n, k, {"lan1g"}, model);
     }},
    {"device_id", [](Context& c, const toml::node& n, const std::string& k, A& s) { return c.Number(n, k, 0, 0xFFFF, s.device_id); }},
    {"revision", [](Context& c, const toml::node& n, const std::string& k, A& s) { return c.Number(n, k, 0, 255, s.revision); }},
    {"personality", [](Context& c, const toml::node& n, const std::string& k, A& s) {
       std::string which;
       if (!Choice(c, n, k, {"kelbin", "generic"}, which)) return false;
       s.personality = which == "kelbin" ? Lan1gPersonality::kKelbin : Lan1gPersonality::kGeneric;
       return true;
     }},
    {"nvm", ReadNvm},
    {"partner", [](Context& c, const toml::node& n, const std::string& k, A& s) {
       Partner partner;
       if (!ReadFieldTable(c, n, k, kPartnerFields, partner)) return false;
       if (partner.media.empty()) return c.Fail(n.source(), k, "needs a media");
       s.partner = partner.fiber;
       return true;
     }},
};

}  // namespace

bool ReadAdapterSection(Context& context, const toml::node& node, const std::string& key, Draft& draft) {
  const toml::array* list = context.Array(node, key);
  if (list == nullptr) return false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string entry_key = Index(key, i);
    const toml::table* table = context.Table((*list)[i], entry_key);
    if (table == nullptr) return false;
    if (draft.adapters.size() >= kMaxAdapters) {
      return context.Fail(table->source(), entry_key, "more than " + std::to_string(kMaxAdapters) + " adapters");
    }
    AdapterDescription adapter;
    adapter.where = table->source();
    const toml::node* place[] = {table->get("bus"), table->get("device"), table->get("function")};
    if (place[0] == nullptr || place[1] == nullptr || place[2] == nullptr) {
      return context.Fail(table->source(), entry_key, "needs bus, device and function");
    }
    std::uint32_t bus = 0, device = 0, function = 0;
    if (!context.Number(*place[0], Join(entry_key, "bus"), 0, 255, bus) ||
        !context.Number(*place[1], Join(entry_key, "device"), 0, 31, device) ||
        !context.Number(*place[2], Join(entry_key, "function"), 0, 7, function)) {
      return false;
    }
    adapter.function = Pci::Key(bus, device, function);
    if (table->get("model") == nullptr || table->get("device_id") == nullptr) {
      return context.Fail(table->source(), entry_key, "needs a model and a device_id");
    }
    if (!ReadFields(context, *table, entry_key, kAdapterFields, adapter)) return false;
    draft.adapters.push_back(std::move(adapter));
  }
  return true;
}

bool CheckAdapterPlaces(Context& context, const Machine& machine, const Draft& draft) {
  std::set<std::uint32_t> taken;
  for (std::size_t i = 0; i < draft.adapters.size(); ++i) {
    const AdapterDescription& adapter = draft.adapters[i];
    if (draft.pci.Find(adapter.function) != nullptr || !taken.insert(adapter.function).second) {
      return context.Fail(adapter.where, Index("adapter", i),
                          "its function " + Pci::Name(adapter.function) + " is described already");
    }
  }
  if (draft.pci.functions.size() + draft.adapters.size() > kMaxPciFunctions ||
      machine.lan1g.size() + draft.adapters.size() > kMaxAdapters) {
    return context.Fail(draft.adapters.empty() ? toml::source_region{} : draft.adapters.back().where, "adapter",
                        "more PCI functions or adapters than a machine holds");
  }
  return true;
}

// Where the firmware leaves the BARs of the n-th adapter, decoding on.
constexpr std::uint32_t kFirstWindow = 0xF0000000;
constexpr std::uint32_t kWindowStride = 0x100000;
constexpr std::uint32_t kFirstPorts = 0xE000;
constexpr std::uint32_t kPortsStride = 0x40;
constexpr std::uint16_t kDecoding = 0x0007;  // I/O, memory, bus master

void InstallAdapters(Machine& machine, std::vector<AdapterDescription> adapters) {
  std::uint32_t index = 0;
  for (AdapterDescription& adapter : adapters) {
    const std::uint32_t key = adapter.function;
    PciFunction& function = machine.pci().Add(key >> 8, (key >> 3) & 0x1F, key & 0x7, 0x7A1C, adapter.device_id);
    auto nic = std::make_unique<Lan1g>(machine.clock, adapter.personality);
    nic->partner = adapter.partner;
    if (adapter.nvm == AdapterDescription::Nvm::kMicrowire) {
      nic->UseMicrowire(std::move(adapter.nvm_words), adapter.address_bits, adapter.busy_polls);
    } else if (adapter.nvm == AdapterDescription::Nvm::kSpi) {
      nic->UseSpi(std::move(adapter.nvm_words), adapter.address_bits, adapter.page_bytes, adapter.busy_polls);
    }
    nic->Attach(function, adapter.revision);
    machine.pci().ConfigWrite(key, 0x10, kFirstWindow + kWindowStride * index, 4);
    machine.pci().ConfigWrite(key, 0x18, kFirstPorts + kPortsStride * index, 4);
    machine.pci().ConfigWrite(key, 0x04, kDecoding, 2);
    ++index;
    nic->Apply();
    nic->SetLogging(machine.keeps_records());
    machine.lan1g.push_back(std::move(nic));
  }
}

}  // namespace sim::description
