// The shared reading of a machine description (TOML): typed field readers
// that name the file, line and key on error, tables of a section's keys, and
// the draft every part reads into. Each part of the machine reads its own
// section in sim/description/<part>.cpp; sim/description/description.cpp registers them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "sim/hardware/firmware_tables.h"
#include "sim/machine.h"

namespace sim::description {

constexpr std::int64_t kDwordMax = 0xFFFFFFFF;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Appends a key to a dotted key path, quoted as TOML would need it.
std::string Join(std::string_view parent, std::string_view key);
// An array element's path: "parent[index]".
std::string Index(std::string_view parent, std::size_t index);
// Text made one line of visible characters.
std::string Printable(std::string_view text);

// The first problem found, as the one line that LoadDescription returns.
class Context {
 public:
  explicit Context(std::string_view source) : source_(source) {}

  // Records the problem (only the first one counts); always false.
  bool Fail(const toml::source_region& where, std::string_view key, std::string_view message);

  bool Integer(const toml::node& node, std::string_view key, std::int64_t low, std::int64_t high, std::int64_t& out);

  template <class T>
  bool Number(const toml::node& node, std::string_view key, std::int64_t low, std::int64_t high, T& out) {
    std::int64_t number = 0;
    if (!Integer(node, key, low, high, number)) return false;
    out = static_cast<T>(number);
    return true;
  }

  bool Dword(const toml::node& node, std::string_view key, std::uint32_t& out) {
    return Number(node, key, 0, kDwordMax, out);
  }

  bool Bool(const toml::node& node, std::string_view key, bool& out);
  bool String(const toml::node& node, std::string_view key, std::string& out,
              std::size_t max_length = std::string::npos);
  // An array of strings, each handed to `take`.
  template <class Take>
  bool Strings(const toml::node& node, std::string_view key, Take take) {
    const toml::array* texts = Array(node, key);
    if (texts == nullptr) return false;
    for (std::size_t i = 0; i < texts->size(); ++i) {
      std::string text;
      if (!String((*texts)[i], Index(key, i), text)) return false;
      take(std::move(text));
    }
    return true;
  }
  const toml::table* Table(const toml::node& node, std::string_view key);
  const toml::array* Array(const toml::node& node, std::string_view key);

  // Counts what a description builds against its bound, per kind of thing
  // (`what` names it in the error); false past the bound.
  bool Spend(std::size_t amount, std::size_t bound, const toml::source_region& where, std::string_view key,
             std::string_view what);

  // A file the description names; a relative name is taken from the
  // description's own folder.
  bool FilePath(const toml::source_region& where, std::string_view key, const std::string& name,
                std::filesystem::path& path);
  // Reads such a file whole, within the bound of all the description's files.
  bool ReadFile(const toml::source_region& where, std::string_view key, const std::filesystem::path& path,
                std::size_t max_bytes, std::string& text);

  std::string TakeError() { return std::move(error_); }

 private:
  std::string_view source_;
  std::string error_;
  std::map<std::string, std::size_t, std::less<>> spent_;
};

// Where to point at a key: the key itself, else the node it names (implicit
// tables have no place of their own).
const toml::source_region& Where(const toml::key& key, const toml::node& node);

// A string of hexadecimal digits, white space between them ignored.
bool ReadHexText(Context& context, const toml::node& node, const std::string& key, std::vector<std::uint8_t>& out);

// One key of a section: its name and how its value is read into the section.
template <class Section>
struct Field {
  std::string_view name;
  bool (*read)(Context&, const toml::node&, const std::string& key, Section&);
};

template <class Section, std::size_t N>
bool ReadFields(Context& context, const toml::table& table, std::string_view path, const Field<Section> (&fields)[N],
                Section& section) {
  for (const auto& [key, node] : table) {
    const std::string name = Join(path, key.str());
    const auto field = std::find_if(std::begin(fields), std::end(fields),
                                    [&key](const Field<Section>& f) { return f.name == key.str(); });
    if (field == std::end(fields)) return context.Fail(Where(key, node), name, "unknown key");
    if (!field->read(context, node, name, section)) return false;
  }
  return true;
}

template <class Section, std::size_t N>
bool ReadFieldTable(Context& context, const toml::node& node, std::string_view path,
                    const Field<Section> (&fields)[N], Section& section) {
  const toml::table* table = context.Table(node, path);
  return table != nullptr && ReadFields(context, *table, path, fields, section);
}

// A modelled network controller as described, placed when the whole
// description is sound.
struct AdapterDescription {
  std::uint32_t function = 0;  // Pci::Key
  std::uint16_t device_id = 0;
  std::uint8_t revision = 2;
  Lan1gPersonality personality = Lan1gPersonality::kGeneric;
  enum class Nvm { kNone, kMicrowire, kSpi } nvm = Nvm::kNone;
  std::vector<std::uint16_t> nvm_words;
  int address_bits = 6;
  std::uint32_t page_bytes = 32;
  std::uint32_t busy_polls = 0;
  Lan1gFiberPartner partner;
  toml::source_region where;
};

// The sections a description fills, read apart from the machine and committed
// only when the whole description is sound.
struct Draft {
  Console console;
  FileSystem files;
  Registry registry;
  OsIdentity os;
  TactorLibrary tactor;
  Smbios smbios;
  Engine engine;
  Pci pci;
  KpaLibrary kpa;
  std::optional<ChipsetSpiControllerDescription> chipset_spi;
  toml::source_region chipset_spi_where;
  Services services;
  std::vector<HidDevice> hid;  // the described HID devices
  NetworkDrivers network_drivers;
  std::optional<FirmwareTables> firmware_tables;
  toml::source_region firmware_tables_where;
  std::vector<AdapterDescription> adapters;
  Allocations heap;       // its faults
  HwlDriver hwl_driver;   // its faults
};

// A part's reader: the top-level node of its section, by its key.
using SectionReader = bool (*)(Context&, const toml::node&, const std::string& key, Draft&);

// Each in the part's own file, sim/description/<part>.cpp.
bool ReadOsSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadConsoleSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadFilesSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadRegistrySection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadTactorSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadSmbiosSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadEngineSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadPciSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadKpaSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadChipsetSpiControllerSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadHidSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadServicesSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadServiceManagerSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadHeapSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadHwlDriverSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadFileVersionsSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadFirmwareTablesSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadNetworkDriverSection(Context&, const toml::node&, const std::string&, Draft&);
bool ReadAdapterSection(Context&, const toml::node&, const std::string&, Draft&);
// Whether the described adapters' functions are free and within the
// machine's bounds (false with the error set).
bool CheckAdapterPlaces(Context& context, const Machine& machine, const Draft& draft);
// Adds each checked adapter's function and its model.
void InstallAdapters(Machine& machine, std::vector<AdapterDescription> adapters);
// Whether the described controller's page and window fit the machine's
// physical memory as it will be once installed (false with the error set).
bool CheckChipsetSpiControllerPlace(Context& context, const Machine& machine, const Draft& draft);
// Places the checked controller.
void InstallChipsetSpiController(Machine& machine, ChipsetSpiControllerDescription description);
// Whether the firmware's memory fits the machine's physical memory as it
// will be once installed (false with the error set).
bool CheckFirmwareTablesPlace(Context& context, const Machine& machine, const Draft& draft);
// Writes the checked tables, over the machine's SMBIOS table as committed.
void InstallFirmwareTables(Machine& machine, const FirmwareTables& tables);

}  // namespace sim::description
