// The [[pci]] section: PCI functions by their IDs and registers, or from configuration dumps.
#include "sim/description.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/limits.h"

namespace sim::description {
namespace {

// One function with its IDs and registers, or a configuration dump file.
struct PciDraft {
  std::optional<std::uint32_t> bus, device, function;
  std::uint16_t vendor_id = 0x7A1C;
  std::uint16_t device_id = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> dwords;
  std::optional<std::string> lspci;
  toml::source_region where;
};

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
    {"dwords", ReadDwordPairs},
    {"lspci", [](Context& c, const toml::node& n, const std::string& k, PciDraft& s) { return c.String(n, k, s.lspci.emplace()); }},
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

bool ReadPciSection(Context& context, const toml::node& node, const std::string& path, Draft& draft) {
  const toml::array* list = context.Array(node, path);
  if (list == nullptr) return false;
  PciPlaces places;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string key = Index(path, i);
    PciDraft entry;
    entry.where = (*list)[i].source();
    if (!ReadFieldTable(context, (*list)[i], key, kPciFields, entry)) return false;
    if (entry.lspci) {
      if (!ReadLspciFile(context, entry, Join(key, "lspci"), places, draft.pci)) return false;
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
    draft.pci.functions.erase(function_key);  // the entry gives the whole space, the rest zero
    PciFunction& function = draft.pci.Add(*entry.bus, *entry.device, *entry.function, entry.vendor_id, entry.device_id);
    for (const auto& [offset, value] : entry.dwords) function.SetDword(offset, value);
    if (!CheckPciCount(context, draft.pci, entry.where, key)) return false;
  }
  return true;
}

}  // namespace sim::description
