// The queue-engine 10-gigabit controller as a kind of [[adapter]] (`model =
// "lan10o"`): its board's functions, its EEPROM, and each port's link and
// far end. A two-function board is two entries, functions 0 and 1 of one
// device; the board's EEPROM is function 0's.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/description/adapter.h"
#include "sim/description/adapter_nvm.h"
#include "sim/description/adapter_wire.h"
#include "sim/devices/lan10o/lan10o.h"
#include "sim/hardware/pci.h"

namespace sim::description {
namespace {

struct Lan10oSettings {
  Lan10oSetup setup;
  bool eeprom_given = false;
  toml::source_region eeprom_where;
  bool flash_given = false;
  toml::source_region flash_where;
  bool faults_given = false;
  toml::source_region faults_where;
  toml::source_region functions_where;
};
using S = Lan10oSettings;

struct EepromDraft {
  std::optional<std::string> image;
  toml::source_region image_where;
  std::optional<std::uint64_t> busy_us = 20;
};

constexpr std::int64_t kMostUs = 10000000;

constexpr Field<EepromDraft> kEepromFields[] = {
    {"image",
     [](Context& c, const toml::node& n, const std::string& k, EepromDraft& s) {
       s.image_where = n.source();
       return c.String(n, k, s.image.emplace(), 4096);
     }},
    {"busy_us", [](Context& c, const toml::node& n, const std::string& k,
                   EepromDraft& s) { return c.Number(n, k, 0, kMostUs, s.busy_us.emplace()); }},
    {"stuck",
     [](Context& c, const toml::node& n, const std::string& k, EepromDraft& s) {
       bool stuck = false;
       if (!c.Bool(n, k, stuck)) return false;
       if (stuck) s.busy_us.reset();
       return true;
     }},
};

// The 1024-word part: its first words from a file of little-endian words,
// the rest erased.
bool ReadEeprom(Context& c, const toml::node& n, const std::string& k, S& s) {
  EepromDraft draft;
  if (!ReadFieldTable(c, n, k, kEepromFields, draft)) return false;
  std::vector<std::uint16_t> words;
  if (draft.image && !ReadWordFile(c, draft.image_where, Join(k, "image"), *draft.image,
                                   static_cast<std::uint32_t>(lan10o::kEepromWords), words)) {
    return false;
  }
  words.resize(lan10o::kEepromWords, 0xFFFF);
  s.setup.eeprom = std::move(words);
  s.setup.eeprom_us = draft.busy_us;
  s.eeprom_given = true;
  s.eeprom_where = n.source();
  return true;
}

struct FlashDraft {
  Lan10oFlashSetup setup;
  std::optional<std::string> image;
  toml::source_region image_where;
};

constexpr Field<FlashDraft> kFlashFields[] = {
    {"image",
     [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       s.image_where = n.source();
       return c.String(n, k, s.image.emplace(), 4096);
     }},
    {"busy_reads", [](Context& c, const toml::node& n, const std::string& k,
                      FlashDraft& s) { return c.Number(n, k, 0, 1000, s.setup.busy_reads); }},
    {"write_polls", [](Context& c, const toml::node& n, const std::string& k,
                       FlashDraft& s) { return c.Number(n, k, 0, 1000000, s.setup.write_polls); }},
    {"stuck_busy", [](Context& c, const toml::node& n, const std::string& k,
                      FlashDraft& s) { return c.Bool(n, k, s.setup.stuck_busy); }},
    {"fifo_never_ready", [](Context& c, const toml::node& n, const std::string& k,
                            FlashDraft& s) { return c.Bool(n, k, s.setup.fifo_never_ready); }},
};

// The board's 1 MB serial flash: its first bytes from a raw file, the rest
// erased, and how its controller behaves.
bool ReadFlash(Context& c, const toml::node& n, const std::string& k, S& s) {
  FlashDraft draft;
  if (!ReadFieldTable(c, n, k, kFlashFields, draft)) return false;
  if (draft.image) {
    std::filesystem::path path;
    std::string bytes;
    if (!c.FilePath(draft.image_where, Join(k, "image"), *draft.image, path) ||
        !c.ReadFile(draft.image_where, Join(k, "image"), path, lan10o::kFlashBytes, bytes)) {
      return false;
    }
    draft.setup.image.assign(bytes.begin(), bytes.end());
  }
  s.setup.flash = std::move(draft.setup);
  s.flash_given = true;
  s.flash_where = n.source();
  return true;
}

// Opcodes as an array of integers, kept as a mask of 1 << opcode.
bool ReadOpcodes(Context& c, const toml::node& n, const std::string& k, std::uint64_t& mask) {
  const toml::array* list = c.Array(n, k);
  if (list == nullptr) return false;
  mask = 0;
  for (std::size_t i = 0; i < list->size(); ++i) {
    std::uint32_t opcode = 0;
    if (!c.Number((*list)[i], Index(k, i), 0, 63, opcode)) return false;
    mask |= std::uint64_t{1} << opcode;
  }
  return true;
}

constexpr std::uint32_t kStatusBits =
    lan10o::kControlQpReady | lan10o::kControlCqCreated | lan10o::kEventQueueCreated;

constexpr Field<Lan10oSetup> kFaultFields[] = {
    {"error_opcodes", [](Context& c, const toml::node& n, const std::string& k,
                         Lan10oSetup& s) { return ReadOpcodes(c, n, k, s.faults.error_opcodes); }},
    {"wrong_tag_opcodes", [](Context& c, const toml::node& n, const std::string& k,
                             Lan10oSetup& s) { return ReadOpcodes(c, n, k, s.faults.wrong_tag_opcodes); }},
    {"lost_opcodes", [](Context& c, const toml::node& n, const std::string& k,
                        Lan10oSetup& s) { return ReadOpcodes(c, n, k, s.faults.lost_opcodes); }},
    {"stuck_status",
     [](Context& c, const toml::node& n, const std::string& k, Lan10oSetup& s) {
       if (!c.Dword(n, k, s.faults.stuck_status)) return false;
       if ((s.faults.stuck_status & ~kStatusBits) != 0) {
         return c.Fail(n.source(), k, "is a mask of 0x100, 0x200 and 0x800 (the engine status bits)");
       }
       return true;
     }},
    {"lost_nic_completions", [](Context& c, const toml::node& n, const std::string& k,
                                Lan10oSetup& s) { return c.Bool(n, k, s.faults.lost_nic_completions); }},
    {"mdio_never_completes", [](Context& c, const toml::node& n, const std::string& k,
                                Lan10oSetup& s) { return c.Bool(n, k, s.mdio_never_completes); }},
};

constexpr Field<Lan10oPort> kLinkFields[] = {
    {"plugged",
     [](Context& c, const toml::node& n, const std::string& k, Lan10oPort& s) { return c.Bool(n, k, s.plugged); }},
};

using PhySetup = Lan10oPhySetup;

bool PhySwitch(Context& c, const toml::node& n, const std::string& k, bool& out) { return c.Bool(n, k, out); }

constexpr Field<PhySetup> kPhyFields[] = {
    {"kind",
     [](Context& c, const toml::node& n, const std::string& k, PhySetup& s) {
       std::string kind;
       if (!c.String(n, k, kind, 32)) return false;
       if (kind == "none") {
         s.kind = PhySetup::Kind::kNone;
       } else if (kind == "firmware10g") {
         s.kind = PhySetup::Kind::kFirmware10g;
       } else if (kind == "gigabit") {
         s.kind = PhySetup::Kind::kGigabit;
       } else {
         return c.Fail(n.source(), k, "is \"none\", \"firmware10g\" or \"gigabit\"");
       }
       return true;
     }},
    {"address", [](Context& c, const toml::node& n, const std::string& k,
                   PhySetup& s) { return c.Number(n, k, 0, 31, s.address); }},
    {"id", [](Context& c, const toml::node& n, const std::string& k,
              PhySetup& s) { return c.Number(n, k, 0, 0xFFFFFFFFll, s.id); }},
    {"dead",
     [](Context& c, const toml::node& n, const std::string& k, PhySetup& s) { return PhySwitch(c, n, k, s.dead); }},
    {"heartbeat_stuck", [](Context& c, const toml::node& n, const std::string& k,
                           PhySetup& s) { return PhySwitch(c, n, k, s.heartbeat_stuck); }},
    {"never_ready", [](Context& c, const toml::node& n, const std::string& k,
                       PhySetup& s) { return PhySwitch(c, n, k, s.never_ready); }},
    {"needs_nudge", [](Context& c, const toml::node& n, const std::string& k,
                       PhySetup& s) { return PhySwitch(c, n, k, s.needs_nudge); }},
};

constexpr Field<S> kFields[] = {
    {"functions",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       s.functions_where = n.source();
       return c.Number(n, k, 1, 2, s.setup.functions);
     }},
    {"eeprom", ReadEeprom},
    {"flash", ReadFlash},
    {"link", [](Context& c, const toml::node& n, const std::string& k,
                S& s) { return ReadFieldTable(c, n, k, kLinkFields, s.setup.port); }},
    {"wire", [](Context& c, const toml::node& n, const std::string& k,
                S& s) { return ReadAdapterWire(c, n, k, s.setup.port.wire); }},
    {"phy", [](Context& c, const toml::node& n, const std::string& k,
               S& s) { return ReadFieldTable(c, n, k, kPhyFields, s.setup.port.phy); }},
    {"faults",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       s.faults_given = true;
       s.faults_where = n.source();
       return ReadFieldTable(c, n, k, kFaultFields, s.setup);
     }},
};

class Lan10oKindSettings final : public AdapterSettings {
 public:
  std::span<const std::string_view> Keys() const override { return kKeys; }
  void Locate(std::uint32_t function) override { function_ = function; }
  bool Read(Context& context, const toml::node& node, std::string_view name, const std::string& key) override {
    for (const Field<S>& field : kFields) {
      if (field.name == name) return field.read(context, node, key, settings_);
    }
    return false;
  }
  bool Check(Context& context, const toml::source_region& where, const std::string& key) const override {
    const std::uint32_t number = function_ & 7;
    if (number > 1) return context.Fail(where, key, "a lan10o board has functions 0 and 1 only");
    if (number == 1 && settings_.setup.functions != 2) {
      return context.Fail(where, key, "is function 1 of a board: needs functions = 2");
    }
    if (number == 1 && settings_.eeprom_given) {
      return context.Fail(settings_.eeprom_where, Join(key, "eeprom"), "is the board's, given on its function 0");
    }
    if (number == 1 && settings_.flash_given) {
      return context.Fail(settings_.flash_where, Join(key, "flash"), "is the board's, given on its function 0");
    }
    if (number == 1 && settings_.faults_given) {
      return context.Fail(settings_.faults_where, Join(key, "faults"), "are the board's, given on its function 0");
    }
    return true;
  }
  std::unique_ptr<AdapterModel> Make(Clock& clock, std::uint16_t device_id) override {
    return std::make_unique<Lan10o>(clock, device_id, settings_.setup);
  }
  // The board's other function.
  std::optional<std::uint32_t> Partner() const override {
    if (settings_.setup.functions != 2) return std::nullopt;
    return function_ ^ 1;
  }
  bool CheckPartner(Context& context, const std::string& key, std::string_view model, std::uint16_t) const override {
    if (model != Lan10o::kModel)
      return context.Fail({}, Join(key, "functions"), "the board's other function is no lan10o");
    return true;
  }

 private:
  static constexpr std::string_view kKeys[] = {"functions", "eeprom", "flash", "link", "wire", "phy", "faults"};
  S settings_;
  std::uint32_t function_ = 0;
};

}  // namespace

extern constinit const AdapterKind kLan10oAdapterKind = {
    .model = Lan10o::kModel,
    .settings = []() -> std::unique_ptr<AdapterSettings> { return std::make_unique<Lan10oKindSettings>(); },
    .readme = "sim/devices/lan10o/README.md",
    .bars = kLan10oBarLayout,
    .vendor = lan10o::kVendor,
};

}  // namespace sim::description
