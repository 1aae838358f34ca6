// The [spi_flash] section: the chipset's SPI flash controller, its flash
// image (a raw file, or an erased flash with bytes written over it), its
// register values and faults, and where software finds it.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/description/chipset_spi_controller.h"

namespace sim::description {
namespace {

constexpr std::size_t kMaxFlashBytes = std::size_t{64} << 20;  // the largest part a density code names
constexpr std::size_t kMaxFlashParts = 2;
constexpr std::uint64_t kEcamBytes = std::uint64_t{256} << 20;

struct Written {
  std::uint64_t at = 0;
  std::vector<std::uint8_t> bytes;
};

struct ChipsetSpiDraft {
  ChipsetSpiControllerDescription description;
  bool has_base = false;
  std::optional<std::string> image;
  std::optional<std::uint64_t> size;
  std::vector<Written> data;
  toml::source_region where;
};

template <std::size_t N>
bool Dwords(Context& c, const toml::node& n, const std::string& k, std::array<std::uint32_t, N>& out) {
  const toml::array* list = c.Array(n, k);
  if (list == nullptr) return false;
  if (list->size() > N) return c.Fail(n.source(), k, "at most " + std::to_string(N) + " registers");
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (!c.Dword((*list)[i], Index(k, i), out[i])) return false;
  }
  return true;
}

using WrittenField = Field<Written>;
constexpr WrittenField kWrittenFields[] = {
    {"at", [](Context& c, const toml::node& n, const std::string& k, Written& s) { return c.Number(n, k, 0, kMaxFlashBytes - 1, s.at); }},
    {"hex", [](Context& c, const toml::node& n, const std::string& k, Written& s) { return ReadHexText(c, n, k, s.bytes); }},
};

using SpiField = Field<ChipsetSpiDraft>;
using S = ChipsetSpiDraft;
constexpr SpiField kSpiFields[] = {
    {"base", [](Context& c, const toml::node& n, const std::string& k, S& s) {
       s.has_base = true;
       if (!c.Number(n, k, 0, 0xFFFFF000, s.description.base)) return false;
       return (s.description.base & 0xFFF) == 0 || c.Fail(n.source(), k, "the register page starts on a 4 KB boundary");
     }},
    {"ecam_base", [](Context& c, const toml::node& n, const std::string& k, S& s) {
       std::uint64_t base = 0;
       if (!c.Number(n, k, 0, 0xF0000000, base)) return false;
       if ((base & 0xFFFFF) != 0) return c.Fail(n.source(), k, "the configuration window starts on a 1 MB boundary");
       s.description.ecam_base = base;
       return true;
     }},
    {"image", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.String(n, k, s.image.emplace()); }},
    {"size", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Number(n, k, 1, kMaxFlashBytes, s.size.emplace()); }},
    {"data", [](Context& c, const toml::node& n, const std::string& k, S& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         Written& written = s.data.emplace_back();
         if (!ReadFieldTable(c, (*list)[i], Index(k, i), kWrittenFields, written)) return false;
       }
       return true;
     }},
    {"jedec_ids", [](Context& c, const toml::node& n, const std::string& k, S& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       if (list->size() > kMaxFlashParts) return c.Fail(n.source(), k, "at most two parts");
       s.description.setup.jedec_ids.assign(list->size(), 0);
       for (std::size_t i = 0; i < list->size(); ++i) {
         if (!c.Number((*list)[i], Index(k, i), 0, 0xFFFFFF, s.description.setup.jedec_ids[i])) return false;
       }
       return true;
     }},
    {"part_status", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Number(n, k, 0, 0xFF, s.description.setup.part_status); }},
    {"descriptor_valid", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.description.setup.descriptor_valid); }},
    {"lock_down", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.description.setup.lock_down); }},
    {"saf_mode", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.description.setup.saf_mode); }},
    {"permissions", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Dword(n, k, s.description.setup.permissions); }},
    {"regions", [](Context& c, const toml::node& n, const std::string& k, S& s) { return Dwords(c, n, k, s.description.setup.regions); }},
    {"protected_ranges", [](Context& c, const toml::node& n, const std::string& k, S& s) { return Dwords(c, n, k, s.description.setup.protected_ranges); }},
    {"capabilities_lower", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Dword(n, k, s.description.setup.capabilities_lower); }},
    {"capabilities_upper", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Dword(n, k, s.description.setup.capabilities_upper); }},
    {"busy_polls", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Dword(n, k, s.description.setup.busy_polls); }},
    {"access_error", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.description.setup.access_error); }},
    {"cycle_error", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.description.setup.cycle_error); }},
    {"never_finishes", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.description.setup.never_finishes); }},
    {"always_busy", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.description.setup.always_busy); }},
};

}  // namespace

bool ChipsetSpiControllerSection::Read(Context& context, const toml::node& node, const std::string& key, Drafts&) {
  ChipsetSpiDraft spi;
  spi.description.setup.regions.fill(0x00007FFF);  // unused: base above limit
  if (!ReadFieldTable(context, node, key, kSpiFields, spi)) return false;
  if (!spi.has_base) return context.Fail(node.source(), key, "the controller needs its register page 'base'");
  if (spi.image.has_value() == spi.size.has_value()) {
    return context.Fail(node.source(), key, "give either an 'image' file or an erased flash's 'size'");
  }
  std::vector<std::uint8_t>& image = spi.description.setup.image;
  if (spi.image) {
    std::filesystem::path path;
    std::string bytes;
    if (!context.FilePath(node.source(), Join(key, "image"), *spi.image, path) ||
        !context.ReadFile(node.source(), Join(key, "image"), path, kMaxFlashBytes, bytes)) {
      return false;
    }
    if (bytes.empty()) return context.Fail(node.source(), Join(key, "image"), "the image is empty");
    image.assign(bytes.begin(), bytes.end());
  } else {
    image.assign(*spi.size, 0xFF);
  }
  for (std::size_t i = 0; i < spi.data.size(); ++i) {
    const Written& written = spi.data[i];
    if (written.bytes.size() > image.size() || written.at > image.size() - written.bytes.size()) {
      return context.Fail(node.source(), Index(Join(key, "data"), i), "bytes past the end of the flash");
    }
    std::copy(written.bytes.begin(), written.bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(written.at));
  }
  const std::uint64_t base = spi.description.base;
  if (spi.description.ecam_base && base >= *spi.description.ecam_base && base < *spi.description.ecam_base + kEcamBytes) {
    return context.Fail(node.source(), key, "the register page lies in the configuration window");
  }
  description = std::move(spi.description);
  where = node.source();
  return true;
}

bool ChipsetSpiControllerSection::Check(Context& context, const Machine& machine, const Drafts&) const {
  if (!description) return true;
  // What installing takes out first: the controller already there and the
  // configuration window it is given a new place for.
  const std::optional<std::uint64_t> old_page = machine.chipset_spi ? machine.chipset_spi->placed_at() : std::nullopt;
  const std::optional<std::uint64_t> old_window = description->ecam_base ? machine.pci().ecam_base() : std::nullopt;
  const auto taken = [&](std::uint64_t base, std::uint64_t size) {
    for (const std::uint64_t other : machine.memory.Overlapping(base, size)) {
      if (other != old_page && other != old_window) return true;
    }
    return false;
  };
  if (taken(description->base, spi::kPageSize)) {
    return context.Fail(where, "spi_flash.base", "the register page overlaps other memory");
  }
  if (description->ecam_base && taken(*description->ecam_base, kEcamBytes)) {
    return context.Fail(where, "spi_flash.ecam_base", "the configuration window overlaps other memory");
  }
  return true;
}

void ChipsetSpiControllerSection::Commit(Machine& machine) {
  if (!description) return;
  if (machine.chipset_spi) machine.chipset_spi->Remove(machine.memory);
  machine.chipset_spi = std::make_unique<ChipsetSpiController>(machine.clock, std::move(description->setup));
  if (description->ecam_base) machine.pci().MapEcam(*description->ecam_base, 0, 255);
  machine.chipset_spi->Place(machine.memory, description->base);
  machine.chipset_spi->cycles.logging = machine.keeps_records();
  machine.chipset_spi->registers().log.logging = machine.keeps_records();
}

extern constinit const SectionKind kSpiFlashSection = SectionOf<ChipsetSpiControllerSection>(
    ChipsetSpiControllerSection::kName, false, "no SPI flash controller");

}  // namespace sim::description
