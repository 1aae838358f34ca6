// The 10-gigabit controller as a kind of [[adapter]] (`model = "lan10g"`):
// its generation, its link and its far end, whether its LAN functions are swapped, what
// its firmware holds, its NVM with the NVM's faults, its PHY, and the SFP
// module and thermal sensor on its I2C bus, and a board's bypass controller.
#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/description/adapter.h"
#include "sim/description/adapter_bars.h"
#include "sim/description/adapter_faults.h"
#include "sim/description/adapter_flash.h"
#include "sim/description/adapter_i2c.h"
#include "sim/description/adapter_nvm.h"
#include "sim/description/adapter_vf.h"
#include "sim/description/adapter_wire.h"
#include "sim/description/swfw_firmware.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_bar_layout.h"
#include "sim/devices/lan10g/lan10g_bypass_controller.h"
#include "sim/devices/lan10g/lan10g_flow_director.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"

namespace sim::description {
namespace {

// The far end as the `partner` key gives it.
struct PartnerDraft {
  std::optional<Lan10gMedia> media;  // none: the device ID's
  bool link = true;
  std::uint8_t speeds = Phy45Partner::k100M | Phy45Partner::k1G | Phy45Partner::k10G;
  bool autoneg = true;
  std::string pause = "both";
};

// A board's bypass controller: its pages, its EEPROM with the event log
// written in, and whether page-0 writes take.
struct Lan10gBypass {
  std::uint32_t settings = 0;
  std::uint32_t page1 = 0;
  std::array<std::uint8_t, Lan10gBypassController::kEepromBytes> eeprom{};
  std::vector<std::uint32_t> log;
  std::uint8_t log_count = 0;
  bool settings_take = true;
};

// A flash part: its ID, bytes and image, and orvik's NVM type.
struct Lan10gFlashSettings {
  std::uint16_t part = 0;
  std::uint32_t size = 0x10000;
  std::string image;
  std::uint8_t nvm_type = 1;
  toml::source_region nvm_type_where;
  bool nvm_type_given = false;
};

struct Lan10gSettings {
  std::optional<Lan10gPersonality> personality;  // none: the device ID's
  std::optional<Lan10gLink> link;                 // none: the partner's best speed, or 10 Gb/s
  toml::source_region link_where;
  std::optional<PartnerDraft> partner;  // none: the far end `link` describes
  bool lan_swap = false;
  SwFwSyncFirmware firmware;
  std::string host_interface = "answers";
  AdapterNvm nvm;
  bool flsw_writes = false;
  toml::source_region flsw_where;
  struct Faults {
    bool grant_never = false;
    bool read_never_done = false;
    bool write_never_done = false;
    std::uint64_t update_ms = 20;
    bool update_never = false;
    std::string flsw;  // "refuses", "error", "never_done"
  } faults;
  toml::source_region faults_where;
  struct Phy {
    const Phy45Kind* kind = nullptr;
    std::optional<std::uint32_t> id;  // none: the kind's
    std::uint8_t address = 0;
  };
  std::optional<Phy> phy;
  std::optional<AdapterSfp> sfp;
  std::optional<std::vector<std::uint8_t>> thermal;  // the sensor's temperatures, sensor 0 first
  // Virtual functions: none without an SR-IOV capability.
  struct Sriov {
    std::uint16_t total_vfs = 63;
    std::uint32_t page_size = 1;
    std::uint16_t first_offset = 0x180;
    std::uint16_t stride = 2;
    std::vector<std::uint32_t> scripted_vfs;
    toml::source_region scripted_where;
    std::optional<std::uint32_t> vf_bar0;
  };
  std::optional<Sriov> sriov;
  toml::source_region sriov_where;
  std::optional<std::uint32_t> time_sync_tick_ns;  // none: the clock's 8 ns
  toml::source_region time_sync_where;
  std::optional<Lan10gBypass> bypass;
  toml::source_region bypass_where;
  // The velnik flow director's timing: none, the model's (at once).
  struct FlowDirector {
    std::optional<std::uint64_t> init_us = 0;      // none: never
    std::optional<std::uint64_t> busy_reads = 0;   // none: for ever
  };
  std::optional<FlowDirector> flow_director;
  toml::source_region flow_director_where;
  // The windows and their faults, and the registers the module's open reads.
  bool memory = true;
  bool io = true;
  bool msix = true;
  bool csr_window = true;
  toml::source_region csr_window_where;
  bool csr_window_given = false;
  std::uint32_t flash_window = 0;
  toml::source_region flash_window_where;
  std::optional<Lan10gFlashSettings> flash;
  toml::source_region flash_where;
  bool manageability = false;
  bool untrusted_semaphores = false;
  std::optional<std::uint64_t> link_reset_us = 0;  // none: never
  std::optional<std::uint64_t> queue_enable_us = 0;  // none: never
  std::optional<std::uint64_t> master_disable_reads = 0;  // none: never
  WirePeer wire;  // nothing at the far end when left out
  std::vector<LinkChange> link_changes;
  std::vector<CounterStart> counters;
};

using L = Lan10gSettings;

constexpr std::uint16_t kQsfpDeviceId = 0x520F;

struct LinkChoice {
  std::string_view name;
  Lan10gLink link;
};
constexpr LinkChoice kLinks[] = {
    {"10g", {.up = true, .speed = Lan10gSpeed::k10G}},
    {"1g", {.up = true, .speed = Lan10gSpeed::k1G}},
    {"100m", {.up = true, .speed = Lan10gSpeed::k100M}},
    {"down", {.up = false}},
};

struct FirmwareDraft {
  SwFwSyncDraft swfw;
  std::string host_interface = "answers";
};

// How the firmware takes host-interface commands.
struct HostInterfaceChoice {
  std::string_view name;
  bool enabled;
  bool stays_busy;
  bool status_valid;
  bool refuses;  // it answers with a response other than 1
};
constexpr HostInterfaceChoice kHostInterfaceChoices[] = {
    {.name = "answers", .enabled = true, .stays_busy = false, .status_valid = true, .refuses = false},
    {.name = "absent", .enabled = false, .stays_busy = false, .status_valid = true, .refuses = false},
    {.name = "stays_busy", .enabled = true, .stays_busy = true, .status_valid = true, .refuses = false},
    {.name = "no_status", .enabled = true, .stays_busy = false, .status_valid = false, .refuses = false},
    {.name = "refuses", .enabled = true, .stays_busy = false, .status_valid = true, .refuses = true},
};

constexpr Field<FirmwareDraft> kFirmwareFields[] = {
    kSwFwHoldField<FirmwareDraft, &FirmwareDraft::swfw>,
    kSwFwMsField<FirmwareDraft, &FirmwareDraft::swfw>,
    {"host_interface",
     [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       std::vector<std::string_view> names;
       for (const HostInterfaceChoice& row : kHostInterfaceChoices) names.push_back(row.name);
       return Choice(c, n, k, names, s.host_interface);
     }},
};

void ApplyHostInterface(std::string_view name, Lan10gFirmware& firmware) {
  for (const HostInterfaceChoice& row : kHostInterfaceChoices) {
    if (row.name != name) continue;
    firmware.host_interface = row.enabled;
    firmware.stays_busy = row.stays_busy;
    firmware.status_valid = row.status_valid;
    firmware.reply = nullptr;
    if (row.refuses) {
      firmware.reply = [](std::vector<std::uint32_t>& ram) { ram[0] &= ~(0xFFu << 8 * lan10g::kHostResponseByte); };
    }
  }
}

constexpr std::string_view kLan10gNvmKinds[] = {"spi", "flash"};

struct FlashDraft {
  SpiFlashPart spi;
  std::optional<std::uint32_t> nvm_type;
  toml::source_region nvm_type_where;
};

constexpr Field<FlashDraft> kFlashFields[] = {
    kSpiFlashKindField<FlashDraft, &FlashDraft::spi>,
    kSpiFlashPartField<FlashDraft, &FlashDraft::spi>,
    kSpiFlashSizeField<FlashDraft, &FlashDraft::spi, 0x10000>,
    kSpiFlashImageField<FlashDraft, &FlashDraft::spi>,
    {"nvm_type",
     [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       s.nvm_type_where = n.source();
       return c.Number(n, k, 0, 1, s.nvm_type.emplace());
     }},
};

bool ReadFlash(Context& c, const toml::node& n, const std::string& k, Lan10gSettings& s) {
  FlashDraft draft;
  if (!ReadFieldTable(c, n, k, kFlashFields, draft) || !ReadSpiFlashPart(c, n, k, draft.spi)) return false;
  Lan10gFlashSettings& flash = s.flash.emplace();
  flash.part = static_cast<std::uint16_t>(*draft.spi.part);
  flash.size = draft.spi.size;
  flash.image = std::move(draft.spi.image_bytes);
  flash.nvm_type = static_cast<std::uint8_t>(draft.nvm_type.value_or(1));
  flash.nvm_type_given = draft.nvm_type.has_value();
  flash.nvm_type_where = draft.nvm_type_where;
  s.flash_where = n.source();
  return true;
}

using Faults = Lan10gSettings::Faults;
constexpr Field<Faults> kFaultFields[] = {
    {"grant_never", [](Context& c, const toml::node& n, const std::string& k, Faults& s) { return c.Bool(n, k, s.grant_never); }},
    {"read_never_done",
     [](Context& c, const toml::node& n, const std::string& k, Faults& s) { return c.Bool(n, k, s.read_never_done); }},
    {"write_never_done",
     [](Context& c, const toml::node& n, const std::string& k, Faults& s) { return c.Bool(n, k, s.write_never_done); }},
    {"update_ms",
     [](Context& c, const toml::node& n, const std::string& k, Faults& s) { return c.Number(n, k, 0, 3600000, s.update_ms); }},
    {"update_never", [](Context& c, const toml::node& n, const std::string& k, Faults& s) { return c.Bool(n, k, s.update_never); }},
    {"flsw",
     [](Context& c, const toml::node& n, const std::string& k, Faults& s) {
       return Choice(c, n, k, {"refuses", "error", "never_done"}, s.flsw);
     }},
};

using PhyDraft = Lan10gSettings::Phy;

std::vector<std::string_view> PhyKindNames() {
  std::vector<std::string_view> names;
  for (const Phy45Kind* kind : lan10g_phy::kKinds) names.push_back(kind->name);
  return names;
}

constexpr Field<PhyDraft> kPhyFields[] = {
    {"kind",
     [](Context& c, const toml::node& n, const std::string& k, PhyDraft& s) {
       std::string name;
       if (!Choice(c, n, k, PhyKindNames(), name)) return false;
       s.kind = lan10g_phy::Find(name);
       return true;
     }},
    {"id", [](Context& c, const toml::node& n, const std::string& k, PhyDraft& s) { return c.Dword(n, k, s.id.emplace()); }},
    {"addr",
     [](Context& c, const toml::node& n, const std::string& k, PhyDraft& s) {
       return c.Number(n, k, 0, MdioBus::kAddresses - 1, s.address);
     }},
};

// Without a `partner` key the far end is the one the `link` key describes:
// it negotiates, runs every speed up to the link's and pauses both ways.
Phy45Partner PartnerOf(const Lan10gLink& link) {
  if (!link.up) return {.link = false};
  switch (link.speed) {
    case Lan10gSpeed::k100M: return {.speed = 100};
    case Lan10gSpeed::k1G: return {.speed = 1000};
    case Lan10gSpeed::k10G: break;
  }
  return {.speed = 10000};
}

// One of the rows' names; `row` is the row named (null when the choice fails).
template <typename Row>
bool ChooseRow(Context& c, const toml::node& n, const std::string& k, std::span<const Row> rows, const Row*& row) {
  std::vector<std::string_view> names;
  for (const Row& each : rows) names.push_back(each.name);
  std::string which;
  row = nullptr;
  if (!Choice(c, n, k, names, which)) return false;
  for (const Row& each : rows) {
    if (each.name == which) row = &each;
  }
  return true;
}

struct PauseChoice {
  std::string_view name;
  bool symmetric;
  bool asymmetric;
};
constexpr PauseChoice kPauses[] = {
    {"both", true, true}, {"symmetric", true, false}, {"asymmetric", false, true}, {"none", false, false}};

struct SpeedChoice {
  std::string_view name;
  std::uint8_t bit;
  Lan10gSpeed speed;
};
constexpr SpeedChoice kSpeeds[] = {{"10g", Phy45Partner::k10G, Lan10gSpeed::k10G},
                                   {"1g", Phy45Partner::k1G, Lan10gSpeed::k1G},
                                   {"100m", Phy45Partner::k100M, Lan10gSpeed::k100M}};

Phy45Partner PartnerOf(const PartnerDraft& draft) {
  Phy45Partner partner{.link = draft.link, .speeds = draft.speeds, .autoneg = draft.autoneg};
  for (const PauseChoice& row : kPauses) {
    if (row.name != draft.pause) continue;
    partner.symmetric_pause = row.symmetric;
    partner.asymmetric_pause = row.asymmetric;
  }
  return partner;
}

constexpr Field<PartnerDraft> kPartnerFields[] = {
    {"media",
     [](Context& c, const toml::node& n, const std::string& k, PartnerDraft& s) {
       const Lan10gMediaName* row = nullptr;
       if (!ChooseRow<Lan10gMediaName>(c, n, k, kLan10gMediaNames, row)) return false;
       s.media = row->media;
       return true;
     }},
    {"link", [](Context& c, const toml::node& n, const std::string& k, PartnerDraft& s) { return c.Bool(n, k, s.link); }},
    {"speeds",
     [](Context& c, const toml::node& n, const std::string& k, PartnerDraft& s) {
       const toml::array* values = c.Array(n, k);
       if (values == nullptr) return false;
       if (values->empty()) return c.Fail(n.source(), k, "expected at least one speed");
       s.speeds = 0;
       for (std::size_t i = 0; i < values->size(); ++i) {
         const SpeedChoice* row = nullptr;
         if (!ChooseRow<SpeedChoice>(c, (*values)[i], Index(k, i), kSpeeds, row)) return false;
         s.speeds |= row->bit;
       }
       return true;
     }},
    {"autoneg",
     [](Context& c, const toml::node& n, const std::string& k, PartnerDraft& s) { return c.Bool(n, k, s.autoneg); }},
    {"pause",
     [](Context& c, const toml::node& n, const std::string& k, PartnerDraft& s) {
       std::vector<std::string_view> names;
       for (const PauseChoice& row : kPauses) names.push_back(row.name);
       return Choice(c, n, k, names, s.pause);
     }},
};

// Virtual functions: how many the function offers, the system page size
// it starts with, and where they go on the bus.
constexpr Field<L::Sriov> kSriovFields[] = {
    {"total_vfs", [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) { return c.Number(n, k, 1, 63, s.total_vfs); }},
    {"page_size", [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) { return ReadSriovPageSize(c, n, k, s.page_size); }},
    {"first_offset", [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) { return c.Number(n, k, 1, 0xFFFF, s.first_offset); }},
    {"stride", [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) { return c.Number(n, k, 1, 0xFFFF, s.stride); }},
    {"vf_bar0",
     [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) {
       std::uint32_t address = 0;
       if (!c.Dword(n, k, address)) return false;
       if (address == 0 || address % 0x100000 != 0) return c.Fail(n.source(), k, "expected a non-zero multiple of 0x100000");
       s.vf_bar0 = address;
       return true;
     }},
    {"scripted_vfs",
     [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) {
       const toml::array* values = c.Array(n, k);
       if (values == nullptr) return false;
       s.scripted_where = n.source();
       s.scripted_vfs.assign(values->size(), 0);
       for (std::size_t i = 0; i < values->size(); ++i) {
         if (!c.Number((*values)[i], Index(k, i), 0, 62, s.scripted_vfs[i])) return false;
       }
       return true;
     }},
};

// The IEEE 1588 clock: how often it adds its increment.
struct TimeSyncDraft {
  std::uint32_t tick_ns = 8;
};
constexpr Field<TimeSyncDraft> kTimeSyncFields[] = {
    {"tick_ns", [](Context& c, const toml::node& n, const std::string& k, TimeSyncDraft& s) { return c.Number(n, k, 1, 1000, s.tick_ns); }},
};

// The board's bypass controller as the `bypass` key gives it.
struct BypassDraft {
  std::optional<std::uint32_t> settings;
  std::uint32_t page1 = 0;
  std::optional<std::string> eeprom;
  toml::source_region eeprom_where;
  std::vector<std::uint32_t> log;
  toml::source_region log_where;
  std::optional<std::uint8_t> log_count;
  bool settings_take = true;
};

constexpr Field<BypassDraft> kBypassFields[] = {
    {"settings",
     [](Context& c, const toml::node& n, const std::string& k, BypassDraft& s) {
       return c.Number(n, k, 0, lan10g::kBypassContents, s.settings.emplace());
     }},
    {"page1",
     [](Context& c, const toml::node& n, const std::string& k, BypassDraft& s) {
       return c.Number(n, k, 0, lan10g::kBypassContents, s.page1);
     }},
    {"eeprom",
     [](Context& c, const toml::node& n, const std::string& k, BypassDraft& s) {
       s.eeprom_where = n.source();
       return c.String(n, k, s.eeprom.emplace(), 4096);
     }},
    {"log",
     [](Context& c, const toml::node& n, const std::string& k, BypassDraft& s) {
       const toml::array* values = c.Array(n, k);
       if (values == nullptr) return false;
       s.log_where = n.source();
       if (values->size() > Lan10gBypassController::kLogEntries) {
         return c.Fail(n.source(), k, "expected at most 44 entries");
       }
       s.log.assign(values->size(), 0);
       for (std::size_t i = 0; i < values->size(); ++i) {
         if (!c.Dword((*values)[i], Index(k, i), s.log[i])) return false;
       }
       return true;
     }},
    {"log_count",
     [](Context& c, const toml::node& n, const std::string& k, BypassDraft& s) {
       return c.Number(n, k, 0, Lan10gBypassController::kLogEntries - 1, s.log_count.emplace());
     }},
    {"settings_take",
     [](Context& c, const toml::node& n, const std::string& k, BypassDraft& s) { return c.Bool(n, k, s.settings_take); }},
};

// The controller as described: its EEPROM from the image (the rest 0), the
// log written from the log's start, byte 1, which must leave bytes 0 and 1
// alone and fit.
bool ReadBypass(Context& c, const toml::node& n, const std::string& k, Lan10gBypass& bypass) {
  BypassDraft draft;
  if (!ReadFieldTable(c, n, k, kBypassFields, draft)) return false;
  Lan10gBypassController defaults;
  bypass.settings = draft.settings.value_or(defaults.page0);
  bypass.page1 = draft.page1;
  bypass.eeprom = defaults.eeprom;
  if (draft.eeprom) {
    const std::string key = Join(k, "eeprom");
    std::filesystem::path path;
    std::string bytes;
    if (!c.FilePath(draft.eeprom_where, key, *draft.eeprom, path) ||
        !c.ReadFile(draft.eeprom_where, key, path, Lan10gBypassController::kEepromBytes, bytes)) {
      return false;
    }
    bypass.eeprom.fill(0);
    std::copy(bytes.begin(), bytes.end(), bypass.eeprom.begin());
  }
  const std::size_t start = bypass.eeprom[1];
  if (!draft.log.empty() &&
      (start < 2 || start + draft.log.size() * Lan10gBypassController::kLogEntryBytes > bypass.eeprom.size())) {
    return c.Fail(draft.log_where, Join(k, "log"),
                  "must start past byte 1 and end within the EEPROM, from where byte 1 says");
  }
  bypass.log = std::move(draft.log);
  // The newest entry given.
  bypass.log_count = draft.log_count.value_or(bypass.log.empty() ? 0 : static_cast<std::uint8_t>(bypass.log.size() - 1));
  bypass.settings_take = draft.settings_take;
  return true;
}

// A time of up to a second in microseconds (or a count up to `most`), or
// "never" (none).
bool ReadMicrosecondsOrNever(Context& c, const toml::node& n, const std::string& k, std::optional<std::uint64_t>& us,
                             std::uint64_t most = 1000000) {
  if (n.is_string()) {
    std::string never;
    if (!Choice(c, n, k, {"never"}, never)) return false;
    us.reset();
    return true;
  }
  return c.Number(n, k, 0, most, us.emplace());
}

constexpr Field<L::FlowDirector> kFlowDirectorFields[] = {
    {"init_us",
     [](Context& c, const toml::node& n, const std::string& k, L::FlowDirector& s) {
       return ReadMicrosecondsOrNever(c, n, k, s.init_us);
     }},
    {"busy_reads",
     [](Context& c, const toml::node& n, const std::string& k, L::FlowDirector& s) {
       return ReadMicrosecondsOrNever(c, n, k, s.busy_reads, 1000);
     }},
};

constexpr Field<L> kLan10gFields[] = {
    {"personality",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       const Lan10gPersonalityName* row = nullptr;
       if (!ChooseRow<Lan10gPersonalityName>(c, n, k, kLan10gPersonalityNames, row)) return false;
       s.personality = row->personality;
       return true;
     }},
    {"link",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       const LinkChoice* row = nullptr;
       if (!ChooseRow<LinkChoice>(c, n, k, kLinks, row)) return false;
       s.link = row->link;
       s.link_where = n.source();
       return true;
     }},
    {"partner",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return ReadFieldTable(c, n, k, kPartnerFields, s.partner.emplace());
     }},
    {"lan_swap", [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Bool(n, k, s.lan_swap); }},
    {"firmware",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       FirmwareDraft firmware;
       if (!ReadFieldTable(c, n, k, kFirmwareFields, firmware)) return false;
       s.host_interface = firmware.host_interface;
       return SwFwSyncFirmwareOf(c, k, firmware.swfw, s.firmware);
     }},
    {"nvm",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return ReadAdapterNvm(c, n, k, kLan10gNvmKinds, s.nvm);
     }},
    {"flsw_writes",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       s.flsw_where = n.source();
       return c.Bool(n, k, s.flsw_writes);
     }},
    {"nvm_faults",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       s.faults_where = n.source();
       return ReadFieldTable(c, n, k, kFaultFields, s.faults);
     }},
    {"phy",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       PhyDraft phy;
       if (!ReadFieldTable(c, n, k, kPhyFields, phy)) return false;
       if (phy.kind == nullptr) return c.Fail(n.source(), k, "needs a kind");
       s.phy = phy;
       return true;
     }},
    {"sfp",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return ReadAdapterSfp(c, n, k, s.sfp.emplace());
     }},
    {"thermal",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return ReadAdapterThermal(c, n, k, s.thermal.emplace());
     }},
    {"sriov",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       L::Sriov sriov;
       if (!ReadFieldTable(c, n, k, kSriovFields, sriov)) return false;
       s.sriov = sriov;
       s.sriov_where = n.source();
       return true;
     }},
    {"time_sync",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       TimeSyncDraft draft;
       if (!ReadFieldTable(c, n, k, kTimeSyncFields, draft)) return false;
       s.time_sync_tick_ns = draft.tick_ns;
       s.time_sync_where = n.source();
       return true;
     }},
    {"bypass",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       s.bypass_where = n.source();
       return ReadBypass(c, n, k, s.bypass.emplace());
     }},
    {"flow_director",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       L::FlowDirector timing;
       if (!ReadFieldTable(c, n, k, kFlowDirectorFields, timing)) return false;
       s.flow_director = timing;
       s.flow_director_where = n.source();
       return true;
     }},
    kMemoryBarField<L, &L::memory>,
    kIoBarField<L, &L::io>,
    kMsixBarField<L, &L::msix>,
    {"csr_window",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       s.csr_window_where = n.source();
       s.csr_window_given = true;
       return kCsrWindowField<L, &L::csr_window>.read(c, n, k, s);
     }},
    {"flash_window",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       s.flash_window_where = n.source();
       if (!c.Number(n, k, 0x1000, Lan10g::kMostFlashBytes, s.flash_window)) return false;
       if (!std::has_single_bit(s.flash_window)) return c.Fail(n.source(), k, "expected a power of two");
       return true;
     }},
    {"flash", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadFlash(c, n, k, s); }},
    {"manageability", [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Bool(n, k, s.manageability); }},
    {"untrusted_semaphores",
     [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Bool(n, k, s.untrusted_semaphores); }},
    {"link_reset_us",
     [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadMicrosecondsOrNever(c, n, k, s.link_reset_us); }},
    {"queue_enable_us",
     [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadMicrosecondsOrNever(c, n, k, s.queue_enable_us); }},
    {"master_disable_reads",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return ReadMicrosecondsOrNever(c, n, k, s.master_disable_reads);
     }},
    {"wire", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadAdapterWire(c, n, k, s.wire); }},
    kLinkChangesField<L, &L::link_changes>,
    kCountersField<L, &L::counters>,
};

// FLSW is orvik's, over a flash.
bool CheckLan10g(Context& c, const toml::source_region&, const std::string& k, const L& s) {
  // With a partner, `link` is the speed the port came up at; a far end
  // with nothing there is the partner's own.
  if (s.partner && s.link && !s.link->up) {
    return c.Fail(s.link_where, Join(k, "link"), "with a partner, a link that is down is partner.link = false");
  }
  const bool flash = s.nvm.kind == AdapterNvm::Kind::kFlash;
  if (s.flsw_writes && !flash) return c.Fail(s.flsw_where, Join(k, "flsw_writes"), "needs a flash NVM");
  if (!s.faults.flsw.empty() && !flash) return c.Fail(s.faults_where, Join(k, "nvm_faults.flsw"), "needs a flash NVM");
  return true;
}

// Velnik and later offer virtual functions.
bool CheckLan10gDevice(Context& c, const std::string& k, std::uint16_t device_id, const L& s) {
  const Lan10gPersonality personality = s.personality.value_or(Lan10gPersonalityFor(device_id));
  if (s.sriov && personality == Lan10gPersonality::kDorran) {
    return c.Fail(s.sriov_where, Join(k, "sriov"), "a dorran offers no virtual functions");
  }
  if (s.sriov) {
    for (const std::uint32_t n : s.sriov->scripted_vfs) {
      if (n >= s.sriov->total_vfs) {
        return c.Fail(s.sriov->scripted_where, Join(Join(k, "sriov"), "scripted_vfs"), "names a VF past total_vfs");
      }
    }
  }
  if (s.time_sync_tick_ns && personality == Lan10gPersonality::kDorran) {
    return c.Fail(s.time_sync_where, Join(k, "time_sync"), "a dorran has no 1588 clock");
  }
  if (s.bypass && personality != Lan10gPersonality::kVelnik && personality != Lan10gPersonality::kTessal) {
    return c.Fail(s.bypass_where, Join(k, "bypass"), "only a velnik or a tessal board has a bypass link");
  }
  if (s.flow_director && personality != Lan10gPersonality::kVelnik) {
    return c.Fail(s.flow_director_where, Join(k, "flow_director"), "only a velnik has the flow director");
  }
  if (s.flash && personality == Lan10gPersonality::kDorran) {
    return c.Fail(s.flash_where, Join(k, "flash"), "a dorran's flash is the bare `flash_window`");
  }
  if (s.flash && s.flash_window != 0) return c.Fail(s.flash_where, Join(k, "flash"), "replaces `flash_window`: give one");
  if (s.flash && s.flash->nvm_type_given && personality != Lan10gPersonality::kOrvik) {
    return c.Fail(s.flash->nvm_type_where, Join(Join(k, "flash"), "nvm_type"), "is an orvik's");
  }
  if (s.flash && s.flash->nvm_type == 0 && s.nvm.kind != AdapterNvm::Kind::kFlash) {
    return c.Fail(s.flash->nvm_type_where, Join(Join(k, "flash"), "nvm_type"), "0 needs a flash NVM");
  }
  if (s.csr_window_given && personality != Lan10gPersonality::kTessal && personality != Lan10gPersonality::kOrvik) {
    return c.Fail(s.csr_window_where, Join(k, "csr_window"), "only a tessal or an orvik has the configuration window");
  }
  const std::vector<std::uint32_t> counters = Lan10gCountersOf(personality);
  return CheckCounterStarts(c, k, s.counters, [&counters](std::uint32_t offset) {
    return std::ranges::find(counters, offset) != counters.end() ? 32u : 0u;
  });
}

// A count read as ReadMicrosecondsOrNever reads it, narrowed (at most a million).
std::optional<std::uint32_t> ReadsOrNever(const std::optional<std::uint64_t>& reads) {
  return reads ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*reads)) : std::nullopt;
}

std::unique_ptr<AdapterModel> MakeLan10g(Clock& clock, std::uint16_t device_id, L& settings) {
  auto nic = std::make_unique<Lan10g>(clock, settings.personality.value_or(Lan10gPersonalityFor(device_id)),
                                      Lan10gTimings{.master_disable_reads = ReadsOrNever(settings.master_disable_reads),
                                                    .link_reset_us = settings.link_reset_us,
                                                    .queue_enable_us = settings.queue_enable_us});
  nic->wire.peer = settings.wire;
  nic->memory_bar = settings.memory;
  nic->io_bar = settings.io;
  nic->msix_bar = settings.msix;
  nic->config_window.broken = !settings.csr_window;
  nic->flash_bytes = settings.flash_window;
  nic->manageability = settings.manageability;
  nic->probe_writable = settings.untrusted_semaphores;
  nic->media = Lan10gMediaFor(device_id);
  // The QSFP board's two functions share one I2C bus to its module.
  nic->shared_i2c = device_id == kQsfpDeviceId;
  Lan10gLink boot = settings.link.value_or(Lan10gLink{});
  if (settings.partner) {
    if (settings.partner->media) nic->media = *settings.partner->media;
    nic->partner = PartnerOf(*settings.partner);
    if (!settings.link) {
      // The port came up at the best speed the far end runs.
      for (const SpeedChoice& row : kSpeeds) {
        if ((settings.partner->speeds & row.bit) != 0) {
          boot.speed = row.speed;
          break;
        }
      }
    }
  } else {
    nic->partner = PartnerOf(boot);
  }
  nic->BootLink(boot);
  nic->lan_swap = settings.lan_swap;
  static_cast<SwFwSyncFirmware&>(nic->firmware) = settings.firmware;
  ApplyHostInterface(settings.host_interface, nic->firmware);
  AdapterNvm& nvm = settings.nvm;
  if (nvm.kind == AdapterNvm::Kind::kSpi) {
    nic->UseSpi(std::move(nvm.words), nvm.address_bits, nvm.page_bytes, nvm.busy_polls);
  } else if (nvm.kind == AdapterNvm::Kind::kFlash) {
    nic->UseFlash(std::move(nvm.words));
  }
  nic->flsw_writes = settings.flsw_writes;
  if (settings.flash) {
    const Lan10gFlashSettings& flash = *settings.flash;
    // The part holds its own copy: the file's bytes go once it has them.
    const std::string image = std::move(settings.flash->image);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
    if (flash.nvm_type == 0) {
      nic->UseFlswFlash(flash.size, bytes);
    } else {
      nic->UseSpiFlash(CommonSpiPartRow(flash.part, flash.size), bytes);
    }
  }
  const L::Faults& faults = settings.faults;
  if (faults.grant_never) nic->grant_after_reads.reset();
  nic->read_never_done = faults.read_never_done;
  nic->write_never_done = faults.write_never_done;
  nic->flash_update_us = faults.update_ms * 1000;
  nic->flash_update_never = faults.update_never;
  if (FlswEngine* flsw = nic->flsw()) {
    flsw->faults.rejects = faults.flsw == "refuses";
    flsw->faults.error = faults.flsw == "error";
    flsw->faults.never_ready = faults.flsw == "never_done";
  }
  if (settings.phy) {
    // The machine a description gives has been on for a while: its link is up.
    const Phy45Kind& kind = *settings.phy->kind;
    nic->UsePhy(kind, settings.phy->id.value_or(kind.id), settings.phy->address, nic->partner).PoweredLongAgo();
  }
  if (settings.sfp && settings.sfp->present) {
    SfpModule& module = nic->UseSfp(settings.sfp->bytes);
    // A dual-rate module's rate select is where the boot link left it.
    if (nic->media == Lan10gMedia::kFiber && module.DualRate() && boot.up) {
      module.SetSoftRateSelect(boot.speed == Lan10gSpeed::k10G);
    }
  }
  if (settings.thermal) {
    ThermalSensor& sensor = nic->UseThermalSensor();
    for (std::size_t i = 0; i < settings.thermal->size(); ++i) sensor.SetTemperature(i, (*settings.thermal)[i]);
  }
  if (settings.sriov) {
    const L::Sriov& sriov = *settings.sriov;
    nic->UseSriov(sriov.total_vfs, sriov.page_size, sriov.first_offset, sriov.stride);
    nic->scripted_vfs = sriov.scripted_vfs;
    nic->sriov_vf_bar0 = sriov.vf_bar0;
  }
  if (settings.time_sync_tick_ns) (void)nic->UseTimeSync(*settings.time_sync_tick_ns);  // checked: not a dorran
  if (settings.bypass) {
    Lan10gBypassController& bypass = *nic->UseBypass();
    bypass.page0 = settings.bypass->settings;
    bypass.page1 = settings.bypass->page1;
    bypass.eeprom = settings.bypass->eeprom;
    bypass.SetLog(settings.bypass->log);
    bypass.log_count = settings.bypass->log_count;
    bypass.page0_takes = settings.bypass->settings_take;
  }
  if (settings.flow_director && nic->flow_director() != nullptr) {
    nic->flow_director()->init_us = settings.flow_director->init_us;
    const std::optional<std::uint64_t> reads = settings.flow_director->busy_reads;
    nic->flow_director()->busy_reads = ReadsOrNever(reads);
  }
  nic->Apply();
  for (const CounterStart& start : settings.counters) nic->SetCounter(start.offset, static_cast<std::uint32_t>(start.value));
  nic->ScheduleLinkChanges(settings.link_changes);
  return nic;
}

}  // namespace

extern constinit const AdapterKind kLan10gAdapterKind = AdapterKindOf<L, kLan10gFields, CheckLan10g, MakeLan10g, CheckLan10gDevice>(
    Lan10g::kModel, "sim/devices/lan10g/README.md", kLan10gBarLayout);

}  // namespace sim::description
