// The [firmware_tables] section: the tables firmware leaves in memory (the
// ACPI root pointer and root table, MCFG, ASF!, the SMBIOS entry point, $PIR
// and the iBFT), laid out in their usual places.
#include <cctype>
#include <optional>
#include <string>

#include "sim/description/chipset_spi_controller.h"
#include "sim/description/description.h"
#include "sim/hardware/firmware_tables.h"

namespace sim::description {
namespace {

constexpr std::size_t kMaxIbftNics = 2;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "bb:dd.f" as lspci names a function, as the iBFT's bus/device/function word.
std::optional<std::uint16_t> ParseFunction(const std::string& text) {
  if (text.size() != 7 || text[2] != ':' || text[5] != '.') return std::nullopt;
  const int digits[] = {HexDigit(text[0]), HexDigit(text[1]), HexDigit(text[3]), HexDigit(text[4]), HexDigit(text[6])};
  for (const int digit : digits) {
    if (digit < 0) return std::nullopt;
  }
  const int bus = digits[0] * 16 + digits[1];
  const int device = digits[2] * 16 + digits[3];
  const int function = digits[4];
  if (device > 31 || function > 7) return std::nullopt;
  return static_cast<std::uint16_t>(bus << 8 | device << 3 | function);
}

using TablesField = Field<FirmwareTables>;
using T = FirmwareTables;
constexpr TablesField kTablesFields[] = {
    {"mcfg_base", [](Context& c, const toml::node& n, const std::string& k, T& s) {
       std::uint32_t base = 0;
       if (!c.Dword(n, k, base)) return false;
       if ((base & 0xFFFFF) != 0) return c.Fail(n.source(), k, "the configuration window starts on a 1 MB boundary");
       s.mcfg_base = base;
       return true;
     }},
    {"asf", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Bool(n, k, s.asf); }},
    {"smbios_entry_point", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Bool(n, k, s.smbios_entry_point); }},
    {"irq_routing_slots", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Number(n, k, 0, 255, s.irq_routing_slots); }},
    {"ibft", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.Bool(n, k, s.ibft); }},
    {"ibft_oem_id", [](Context& c, const toml::node& n, const std::string& k, T& s) { return c.String(n, k, s.ibft_oem_id, 6); }},
    {"ibft_nics", [](Context& c, const toml::node& n, const std::string& k, T& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       if (list->size() > kMaxIbftNics) return c.Fail(n.source(), k, "at most two NICs");
       s.ibft_nics.clear();
       for (std::size_t i = 0; i < list->size(); ++i) {
         std::string text;
         if (!c.String((*list)[i], Index(k, i), text)) return false;
         const std::optional<std::uint16_t> word = ParseFunction(text);
         if (!word) return c.Fail((*list)[i].source(), Index(k, i), "expected a function as \"bb:dd.f\" (hexadecimal bus and device, device below 0x20, function 0-7)");
         s.ibft_nics.push_back(*word);
       }
       return true;
     }},
};

class FirmwareTablesSection final : public Section {
 public:
  explicit FirmwareTablesSection(const Machine&) {}
  bool Read(Context& context, const toml::node& node, const std::string& key, Drafts&) override {
    FirmwareTables read;
    if (!ReadFieldTable(context, node, key, kTablesFields, read)) return false;
    tables = std::move(read);
    where = node.source();
    return true;
  }

  // Whether the firmware's memory fits the machine's physical memory as it
  // will be once installed.
  bool Check(Context& context, const Machine& machine, const Drafts& drafts) const override {
    if (!tables) return true;
    if (std::string problem = FirmwareMemory().Problem(machine.memory); !problem.empty()) {
      return context.Fail(where, "firmware_tables", problem);
    }
    // The SPI controller's page and window go in with the same description.
    const auto overlaps = [](std::uint64_t base, std::uint64_t size) {
      const auto in = [&](std::uint64_t area, std::uint64_t area_size) {
        return base < area + area_size && area < base + size;
      };
      return in(kLowMemoryBase, kLowMemorySize) || in(kTableAreaBase, kTableAreaSize);
    };
    const auto* spi = drafts.Find<ChipsetSpiControllerSection>();
    const ChipsetSpiControllerDescription* controller = spi != nullptr && spi->description ? &*spi->description : nullptr;
    if (controller != nullptr && (overlaps(controller->base, 0x1000) ||
                                  (controller->ecam_base && overlaps(*controller->ecam_base, std::uint64_t{256} << 20)))) {
      return context.Fail(where, "firmware_tables",
                          "the firmware's memory overlaps the SPI controller's page or configuration window");
    }
    return true;
  }

  // Writes the tables, over the machine's SMBIOS table as committed.
  void Commit(Machine& machine) override {
    if (tables) tables->LayOut(machine.smbios()).Install(machine.memory);
  }

 private:
  std::optional<FirmwareTables> tables;
  toml::source_region where;
};

}  // namespace

extern constinit const SectionKind kFirmwareTablesSection =
    SectionOf<FirmwareTablesSection>("firmware_tables", false, "no firmware tables: low memory reads all ones");

}  // namespace sim::description
