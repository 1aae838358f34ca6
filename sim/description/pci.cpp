// The [[pci]] section: PCI functions by their IDs and registers, or from configuration dumps.
#include "sim/description/pci.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/limits.h"

namespace sim::description {
namespace {

// A capability of the header: where, its ID and the bytes after its link.
struct CapabilityDraft {
  std::optional<std::uint32_t> at;
  std::optional<std::uint8_t> id;
  std::vector<std::uint8_t> bytes;
};

struct ExpressDraft {
  std::optional<std::uint32_t> at;
  PciExpress express;
};

// One function with its IDs and registers, or a configuration dump file.
struct PciDraft {
  std::optional<std::uint32_t> bus, device, function;
  std::uint16_t vendor_id = 0x7A1C;
  std::uint16_t device_id = 0;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> bridge;  // secondary and subordinate bus
  bool multi_function = false;
  std::optional<ExpressDraft> express;
  std::vector<CapabilityDraft> capabilities;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dwords;
  std::optional<std::string> lspci;
  PciOsView os_view;  // how the operating system shows it
  bool os_view_given = false;
  toml::source_region where;
};

bool ReadResourceList(Context& context, const toml::node& node, const std::string& key, PciDraft& draft) {
  static constexpr std::pair<std::string_view, PciOsView::Resources> kLists[] = {
      {"allocated", PciOsView::Resources::kAllocated},
      {"boot", PciOsView::Resources::kBoot},
      {"none", PciOsView::Resources::kNone},
      {"corrupt", PciOsView::Resources::kCorrupt},
  };
  std::string text;
  if (!context.String(node, key, text)) return false;
  for (const auto& [name, resources] : kLists) {
    if (text == name) {
      draft.os_view.resources = resources;
      draft.os_view_given = true;
      return true;
    }
  }
  return context.Fail(node.source(), key, "expected \"allocated\", \"boot\", \"none\" or \"corrupt\"");
}

bool ReadBridge(Context& context, const toml::node& node, const std::string& key, PciDraft& draft) {
  const toml::array* buses = context.Array(node, key);
  if (buses == nullptr) return false;
  if (buses->size() != 2) return context.Fail(node.source(), key, "expected [secondary, subordinate]");
  std::uint8_t secondary = 0, subordinate = 0;
  if (!context.Number((*buses)[0], Index(key, 0), 0, 255, secondary) ||
      !context.Number((*buses)[1], Index(key, 1), 0, 255, subordinate)) {
    return false;
  }
  draft.bridge.emplace(secondary, subordinate);
  return true;
}

using SlotField = Field<PciExpressSlot>;
constexpr SlotField kSlotFields[] = {
    {"number", [](Context& c, const toml::node& n, const std::string& k, PciExpressSlot& s) { return c.Number(n, k, 0, 0x1FFF, s.number); }},
    {"hot_plug", [](Context& c, const toml::node& n, const std::string& k, PciExpressSlot& s) { return c.Bool(n, k, s.hot_plug); }},
    {"power_controller", [](Context& c, const toml::node& n, const std::string& k, PciExpressSlot& s) { return c.Bool(n, k, s.power_controller); }},
    {"attention_indicator", [](Context& c, const toml::node& n, const std::string& k, PciExpressSlot& s) { return c.Bool(n, k, s.attention_indicator); }},
    {"power_indicator", [](Context& c, const toml::node& n, const std::string& k, PciExpressSlot& s) { return c.Bool(n, k, s.power_indicator); }},
    {"present", [](Context& c, const toml::node& n, const std::string& k, PciExpressSlot& s) { return c.Bool(n, k, s.present); }},
};

using ExpressField = Field<ExpressDraft>;
constexpr ExpressField kExpressFields[] = {
    {"at", [](Context& c, const toml::node& n, const std::string& k, ExpressDraft& s) { return c.Number(n, k, 0x40, 0x100 - kPcieCapabilitySize, s.at.emplace()); }},
    {"port_type", [](Context& c, const toml::node& n, const std::string& k, ExpressDraft& s) { return c.Number(n, k, 0, 15, s.express.port_type); }},
    {"max_payload_supported", [](Context& c, const toml::node& n, const std::string& k, ExpressDraft& s) { return c.Number(n, k, 0, 7, s.express.max_payload_supported); }},
    {"max_payload", [](Context& c, const toml::node& n, const std::string& k, ExpressDraft& s) { return c.Number(n, k, 0, 7, s.express.max_payload); }},
    {"slot", [](Context& c, const toml::node& n, const std::string& k, ExpressDraft& s) { return ReadFieldTable(c, n, k, kSlotFields, s.express.slot.emplace()); }},
};

using CapabilityField = Field<CapabilityDraft>;
constexpr CapabilityField kCapabilityFields[] = {
    {"at", [](Context& c, const toml::node& n, const std::string& k, CapabilityDraft& s) { return c.Number(n, k, 0x40, 0xFC, s.at.emplace()); }},
    {"id", [](Context& c, const toml::node& n, const std::string& k, CapabilityDraft& s) { return c.Number(n, k, 0, 255, s.id.emplace()); }},
    {"hex", [](Context& c, const toml::node& n, const std::string& k, CapabilityDraft& s) { return ReadHexText(c, n, k, s.bytes); }},
};

// The header's bytes 0x40-0xFF each capability takes: none outside it, none
// taken twice.
class CapabilityRoom {
 public:
  bool Take(Context& context, const toml::source_region& where, const std::string& key, std::uint32_t at,
            std::size_t size) {
    if (at % 4 != 0) return context.Fail(where, key, "a capability starts at a multiple of 4");
    if (at + size > 0x100) return context.Fail(where, key, "the capability runs past the 256-byte header");
    for (std::size_t byte = at; byte < at + size; ++byte) {
      if (taken_[byte]) return context.Fail(where, key, "the capability overlaps another");
      taken_[byte] = true;
    }
    return true;
  }

 private:
  std::array<bool, 0x100> taken_{};
};

bool ReadCapabilities(Context& context, const toml::node& node, const std::string& key, PciDraft& draft) {
  const toml::array* list = context.Array(node, key);
  if (list == nullptr) return false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string item = Index(key, i);
    CapabilityDraft& capability = draft.capabilities.emplace_back();
    if (!ReadFieldTable(context, (*list)[i], item, kCapabilityFields, capability)) return false;
    if (!capability.at || !capability.id) return context.Fail((*list)[i].source(), item, "give at and id");
  }
  return true;
}

// Capabilities are linked in order, the PCI Express one first; the whole
// header must hold them apart.
bool CheckCapabilities(Context& context, const PciDraft& entry, const std::string& key) {
  CapabilityRoom room;
  if (entry.express) {
    if (!entry.express->at) return context.Fail(entry.where, Join(key, "express"), "give at");
    if (!room.Take(context, entry.where, Join(key, "express"), *entry.express->at, kPcieCapabilitySize)) return false;
  }
  for (std::size_t i = 0; i < entry.capabilities.size(); ++i) {
    const CapabilityDraft& capability = entry.capabilities[i];
    if (!room.Take(context, entry.where, Index(Join(key, "capabilities"), i), *capability.at,
                   capability.bytes.size() + 2)) {
      return false;
    }
  }
  return true;
}

bool ReadDwordPairs(Context& context, const toml::node& node, const std::string& key, PciDraft& draft) {
  const toml::array* pairs = context.Array(node, key);
  if (pairs == nullptr) return false;
  for (std::size_t i = 0; i < pairs->size(); ++i) {
    const std::string item = Index(key, i);
    const toml::array* pair = context.Array((*pairs)[i], item);
    if (pair == nullptr) return false;
    if (pair->size() != 2) return context.Fail((*pairs)[i].source(), item, "expected [offset, value]");
    std::uint32_t offset = 0, value = 0;
    if (!context.Number((*pair)[0], item, 0, 0xFFC, offset) || !context.Dword((*pair)[1], item, value)) return false;
    if (offset % 4 != 0) return context.Fail((*pair)[0].source(), item, "offset is not a multiple of 4");
    draft.dwords.emplace_back(offset, value);
  }
  return true;
}

using PciField = Field<PciDraft>;
constexpr PciField kPciFields[] = {
    {"bus", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 255, s.bus.emplace()); }},
    {"device", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 31, s.device.emplace()); }},
    {"function", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 7, s.function.emplace()); }},
    {"vendor_id", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 0xFFFF, s.vendor_id); }},
    {"device_id", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Number(n, k, 0, 0xFFFF, s.device_id); }},
    {"bridge", ReadBridge},
    {"multi_function", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.Bool(n, k, s.multi_function); }},
    {"express", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return ReadFieldTable(c, n, k, kExpressFields, s.express.emplace()); }},
    {"capabilities", ReadCapabilities},
    {"dwords", ReadDwordPairs},
    {"lspci", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.String(n, k, s.lspci.emplace()); }},
    {"location_fails", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { s.os_view_given = true; return c.Bool(n, k, s.os_view.location_fails); }},
    {"enum_key", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { s.os_view_given = true; return c.Bool(n, k, s.os_view.enum_key); }},
    {"resource_list", ReadResourceList},
    {"translated_vector", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { s.os_view_given = true; return c.Dword(n, k, s.os_view.translated_vector.emplace()); }},
};

// Where each function of the description was described, so that a second
// description of one names both places.
using PciPlaces = std::map<std::uint32_t, std::string>;

bool ClaimFunction(Context& context, PciPlaces& places, std::uint32_t function, const toml::source_region& where,
                   const std::string& key, const std::string& prefix, std::string place) {
  const auto [known, added] = places.emplace(function, std::move(place));
  if (added) return true;
  return context.Fail(where, key, prefix + "function " + Pci::Name(function) + " is already described by " +
                                      known->second);
}

bool CheckPciCount(Context& context, const Pci& pci, const toml::source_region& where, const std::string& key) {
  if (pci.functions.size() <= kMaxPciFunctions) return true;
  return context.Fail(where, key, "more than " + std::to_string(kMaxPciFunctions) + " PCI functions");
}

bool ReadLspciFile(Context& context, const PciDraft& entry, const std::string& key, PciPlaces& places, Pci& pci) {
  std::filesystem::path file;
  std::string text;
  if (!context.FilePath(entry.where, key, *entry.lspci, file) ||
      !context.ReadFile(entry.where, key, file, kMaxLspciBytes, text)) {
    return false;
  }
  Pci loaded;
  if (const std::string problem = loaded.LoadLspci(text); !problem.empty()) {
    return context.Fail(entry.where, key, file.string() + ": " + problem);
  }
  for (auto& [function, config] : loaded.functions) {
    if (!ClaimFunction(context, places, function, entry.where, key, file.string() + ": ",
                       key + " (" + file.string() + ")")) {
      return false;
    }
    pci.functions[function] = config;
  }
  return CheckPciCount(context, pci, entry.where, key);
}

}  // namespace

bool PciSection::Read(Context& context, const toml::node& node, const std::string& path, Drafts&) {
  const toml::array* list = context.Array(node, path);
  if (list == nullptr) return false;
  PciPlaces places;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string key = Index(path, i);
    PciDraft entry;
    entry.where = (*list)[i].source();
    if (!ReadFieldTable(context, (*list)[i], key, kPciFields, entry)) return false;
    if (entry.lspci && entry.os_view_given) {
      return context.Fail(entry.where, key, "the operating system's view is given for one function: use bus, device and function");
    }
    if (entry.lspci) {
      if (!ReadLspciFile(context, entry, Join(key, "lspci"), places, pci)) return false;
      continue;
    }
    if (!entry.bus || !entry.device || !entry.function) {
      return context.Fail(entry.where, key, "give bus, device and function (or lspci)");
    }
    const std::uint32_t function_key = Pci::Key(*entry.bus, *entry.device, *entry.function);
    if (!ClaimFunction(context, places, function_key, entry.where, key, "",
                       key + " at line " + std::to_string(entry.where.begin.line))) {
      return false;
    }
    if (!CheckCapabilities(context, entry, key)) return false;
    pci.functions.erase(function_key);  // the entry gives the whole space, the rest zero
    PciFunction& function =
        entry.bridge ? pci.AddBridge(*entry.bus, *entry.device, *entry.function, entry.vendor_id,
                                           entry.device_id, entry.bridge->first, entry.bridge->second)
                     : pci.Add(*entry.bus, *entry.device, *entry.function, entry.vendor_id, entry.device_id);
    if (entry.multi_function) function.config[kPciHeaderType] |= kPciMultiFunction;
    if (entry.express) function.AddPciExpress(*entry.express->at, entry.express->express);
    for (const CapabilityDraft& capability : entry.capabilities) {
      function.AddCapability(*capability.at, *capability.id, capability.bytes);
    }
    for (const auto& [offset, value] : entry.dwords) function.SetDword(offset, value);
    function.os_view = entry.os_view;
    if (!CheckPciCount(context, pci, entry.where, key)) return false;
  }
  return true;
}

extern constinit const SectionKind kPciSection = SectionOf<PciSection>(PciSection::kName, true, "no functions (every configuration read gives all ones)");

}  // namespace sim::description
