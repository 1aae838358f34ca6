// The gigabit controller as a kind of [[adapter]] (`model = "lan1g"`): its
// personality, its NVM, its PHY, its link partner (fiber or copper) and
// what its firmware holds.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/limits.h"
#include "sim/description/adapter.h"
#include "sim/description/adapter_bars.h"
#include "sim/description/adapter_i2c.h"
#include "sim/description/adapter_nvm.h"
#include "sim/description/adapter_vf.h"
#include "sim/description/adapter_wire.h"
#include "sim/description/swfw_firmware.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_bar_layout.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "sim/devices/lan1g/lan1g_fennick_flash.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"

namespace sim::description {
namespace {

struct PhySettings {
  const PhyKind* kind = &lan1g_phy::kM88;
  std::uint32_t id = 0;
  std::uint8_t address = 1;
  bool silent = false;  // silent on MDIO until a LANPHYPC toggle or slow mode
};

struct Lan1gSettings {
  std::optional<Lan1gPersonality> personality;  // none: the device ID's
  AdapterNvm nvm;
  Lan1gFiberPartner partner;
  std::optional<CopperPartner> copper;
  toml::source_region partner_where;
  std::optional<PhySettings> phy;
  toml::source_region phy_where;
  SwFwSyncFirmware firmware;
  std::uint32_t manageability_control = 0;  // firmware.manageability
  bool firmware_ram_window = false;          // firmware.ram_window
  std::optional<std::uint64_t> patch_hold_ms = 10;  // the NVM patch; none: firmware never lets go
  std::optional<std::uint32_t> fwsm;  // 0x5B54 as firmware leaves it
  std::uint32_t platform_latency = 0;  // PCI words 0xA8 and 0xAA
  std::optional<std::array<std::uint32_t, lan1g::kInvmDwords>> invm;
  toml::source_region invm_where;
  std::optional<Lan1gLinkMode> link_mode;
  std::optional<AdapterSfp> sfp;
  std::optional<std::vector<std::uint8_t>> thermal;  // the sensor's temperatures, sensor 0 first
  std::optional<Lan1gFlashRegion> chipset_flash;
  struct PartFlash {
    bool parallel = false;
    std::uint16_t id = 0;
    std::uint32_t size = 0;
  };
  std::optional<PartFlash> part_flash;  // a parallel or SPI part beside the controller
  std::optional<std::uint16_t> protected_flash;  // the part's ID (MAC types 15-17)
  struct FennickFlash {
    Lan1gFennickFlashSetup setup;
    std::string image;  // the flash's bytes from address 0 (the rest erased)
  };
  std::optional<FennickFlash> fennick_flash;  // `flash.kind = "flsw"`
  // Faults of the function: missing BARs, a power state, a broken window.
  bool memory = true;
  bool io = true;
  bool msix = true;
  std::uint8_t power_state = 0;
  bool csr_window = true;
  WirePeer wire;  // nothing at the far end when left out
  struct Sriov {
    std::uint16_t total_vfs = 15;
    std::uint32_t page_size = 1;
  };
  std::optional<Sriov> sriov;  // none: no SR-IOV capability
  toml::source_region sriov_where;
};

using L = Lan1gSettings;

constexpr std::string_view kLan1gNvmKinds[] = {"microwire", "spi", "flash"};

bool ReadNvm(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  return ReadAdapterNvm(c, n, k, kLan1gNvmKinds, adapter.nvm);
}

// The integrated NVM: a file of little-endian dwords, at most 64, for its
// start; the dwords after it read 0 (no record).
bool ReadInvm(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  std::string name;
  std::filesystem::path path;
  std::string bytes;
  if (!c.String(n, k, name, 4096) || !c.FilePath(n.source(), k, name, path) ||
      !c.ReadFile(n.source(), k, path, 4 * std::size_t{lan1g::kInvmDwords}, bytes)) {
    return false;
  }
  if (bytes.size() % 4 != 0) return c.Fail(n.source(), k, "holds part of a dword");
  adapter.invm_where = n.source();
  auto& dwords = adapter.invm.emplace();
  dwords.fill(0);
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    std::uint32_t dword = 0;
    for (std::size_t b = 0; b < 4; ++b) dword |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + b])} << (8 * b);
    dwords[i / 4] = dword;
  }
  return true;
}

// A partner's keys, read in any order: which of them the media takes is
// judged once the whole table is read.
struct Partner {
  std::string media;
  Lan1gFiberPartner fiber;
  CopperPartner copper;
  std::optional<std::uint32_t> ability;
  toml::source_region ability_where;
  std::vector<std::pair<std::string, toml::source_region>> fiber_keys;   // present
  std::vector<std::pair<std::string, toml::source_region>> copper_keys;  // present
};

template <auto kRead>
bool FiberKey(Context& c, const toml::node& n, const std::string& k, Partner& s) {
  s.fiber_keys.emplace_back(k, n.source());
  return kRead(c, n, k, s);
}
template <auto kRead>
bool CopperKey(Context& c, const toml::node& n, const std::string& k, Partner& s) {
  s.copper_keys.emplace_back(k, n.source());
  return kRead(c, n, k, s);
}

constexpr Field<Partner> kPartnerFields[] = {
    {"media", [](Context& c, const toml::node& n, const std::string& k, Partner& s) { return Choice(c, n, k, {"fiber", "copper"}, s.media); }},
    {"signal", FiberKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.signal); }>},
    {"config_words", FiberKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.config_words); }>},
    {"sync", FiberKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.sync); }>},
    {"invalid_symbols", FiberKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.fiber.invalid_symbols); }>},
    {"ability", [](Context& c, const toml::node& n, const std::string& k, Partner& s) {
       s.ability_where = n.source();
       return c.Number(n, k, 0, 0xFFFF, s.ability.emplace());
     }},
    {"speed", CopperKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) {
       if (!c.Number(n, k, 0, 0xFFFF, s.copper.speed)) return false;
       if (s.copper.speed != 10 && s.copper.speed != 100 && s.copper.speed != 1000) {
         return c.Fail(n.source(), k, "expected 10, 100 or 1000");
       }
       return true;
     }>},
    {"duplex", CopperKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) {
       std::string duplex;
       if (!Choice(c, n, k, {"full", "half"}, duplex)) return false;
       s.copper.full_duplex = duplex == "full";
       return true;
     }>},
    {"downshift", CopperKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.copper.downshift); }>},
    {"link", CopperKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) { return c.Bool(n, k, s.copper.link); }>},
    {"gains", CopperKey<[](Context& c, const toml::node& n, const std::string& k, Partner& s) {
       const toml::array* gains = c.Array(n, k);
       if (gains == nullptr) return false;
       if (gains->size() != s.copper.gains.size()) return c.Fail(n.source(), k, "expected four gain indexes, channels A to D");
       for (std::size_t i = 0; i < gains->size(); ++i) {
         if (!c.Number((*gains)[i], Index(k, i), 0, 127, s.copper.gains[i])) return false;
       }
       return true;
     }>},
};

// The far end: a fiber partner's keys, or a copper one's (its ability a
// mask of the speeds and duplexes it advertises).
bool ReadPartner(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  Partner partner;
  if (!ReadFieldTable(c, n, k, kPartnerFields, partner)) return false;
  if (partner.media.empty()) return c.Fail(n.source(), k, "needs a media");
  const bool fiber = partner.media == "fiber";
  const auto& others = fiber ? partner.copper_keys : partner.fiber_keys;
  if (!others.empty()) {
    return c.Fail(others.front().second, others.front().first,
                  fiber ? "only a copper partner has it" : "only a fiber partner has it");
  }
  adapter.partner_where = n.source();
  if (fiber) {
    if (partner.ability) partner.fiber.ability = static_cast<std::uint16_t>(*partner.ability);
    adapter.partner = partner.fiber;
    adapter.copper.reset();
    return true;
  }
  if (partner.ability) {
    if ((*partner.ability & ~std::uint32_t{kAbilityAll | kAbility1000Half}) != 0) {
      return c.Fail(partner.ability_where, Join(k, "ability"),
                    "a copper partner's is a mask of 0x01 (10 half), 0x02 (10 full), 0x04 (100 half), "
                    "0x08 (100 full), 0x10 (1000 half) and 0x20 (1000 full)");
    }
    partner.copper.ability = static_cast<std::uint8_t>(*partner.ability);
  }
  adapter.copper = partner.copper;
  return true;
}

struct PhyDraft {
  const PhyKind* kind = nullptr;
  std::optional<std::uint32_t> id;
  std::uint8_t address = 1;
  bool silent = false;
};

std::vector<std::string_view> PhyKindNames() {
  std::vector<std::string_view> names;
  for (const PhyKind* kind : lan1g_phy::kKinds) names.push_back(kind->name);
  return names;
}

constexpr Field<PhyDraft> kPhyFields[] = {
    {"kind", [](Context& c, const toml::node& n, const std::string& k, PhyDraft& s) {
       std::string name;
       const std::vector<std::string_view> names = PhyKindNames();
       if (!Choice(c, n, k, names, name)) return false;
       s.kind = lan1g_phy::Find(name);
       return true;
     }},
    {"id", [](Context& c, const toml::node& n, const std::string& k, PhyDraft& s) { return c.Dword(n, k, s.id.emplace()); }},
    {"addr", [](Context& c, const toml::node& n, const std::string& k, PhyDraft& s) {
       return c.Number(n, k, 0, MdioBus::kAddresses - 1, s.address);
     }},
    {"silent_until_toggle", [](Context& c, const toml::node& n, const std::string& k, PhyDraft& s) { return c.Bool(n, k, s.silent); }},
};

bool ReadPhy(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  PhyDraft phy;
  if (!ReadFieldTable(c, n, k, kPhyFields, phy)) return false;
  if (!phy.kind || !phy.id) return c.Fail(n.source(), k, "needs a kind and an id");
  adapter.phy = PhySettings{.kind = phy.kind, .id = *phy.id, .address = phy.address, .silent = phy.silent};
  adapter.phy_where = n.source();
  return true;
}

struct FirmwareDraft {
  SwFwSyncDraft swfw;
  std::optional<std::uint64_t> patch_ms;
  bool patch_holds = false;
  std::optional<std::uint32_t> manageability;
  bool ram_window = false;
};

constexpr Field<FirmwareDraft> kFirmwareFields[] = {
    kSwFwHoldField<FirmwareDraft, &FirmwareDraft::swfw>,
    kSwFwMsField<FirmwareDraft, &FirmwareDraft::swfw>,
    {"patch_ms", [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 3600000, s.patch_ms.emplace());
     }},
    {"patch_holds", [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Bool(n, k, s.patch_holds);
     }},
    {"manageability", [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Number(n, k, 0, 0xFFFFFFFF, s.manageability.emplace());
     }},
    {"ram_window", [](Context& c, const toml::node& n, const std::string& k, FirmwareDraft& s) {
       return c.Bool(n, k, s.ram_window);
     }},
};

// What the firmware holds in the firmware-shared resource register: the
// resources (their software bits), for so many milliseconds or for ever.
bool ReadFirmware(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  FirmwareDraft firmware;
  if (!ReadFieldTable(c, n, k, kFirmwareFields, firmware)) return false;
  if (!SwFwSyncFirmwareOf(c, k, firmware.swfw, adapter.firmware)) return false;
  if (firmware.patch_ms) adapter.patch_hold_ms = *firmware.patch_ms;
  if (firmware.patch_holds) adapter.patch_hold_ms.reset();
  adapter.manageability_control = firmware.manageability.value_or(0);
  adapter.firmware_ram_window = firmware.ram_window;
  return true;
}

// The server family's link mode strap.
bool ReadLinkMode(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  static constexpr std::string_view kModes[] = {"internal", "kx", "sgmii", "serdes"};
  std::string mode;
  if (!Choice(c, n, k, kModes, mode)) return false;
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    if (kModes[i] == mode) adapter.link_mode = static_cast<Lan1gLinkMode>(i);
  }
  return true;
}

// An SFP module on the I2C bus, and an external thermal sensor there, its
// temperatures 0 unless given.
bool ReadSfp(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  return ReadAdapterSfp(c, n, k, adapter.sfp.emplace());
}
bool ReadThermal(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  return ReadAdapterThermal(c, n, k, adapter.thermal.emplace());
}

// The chipset family's firmware semaphore: valid (15), PHY resets allowed
// (6), mode (1-3) and lock count (7-9).
struct FwsmDraft {
  bool valid = false;
  bool reset_allowed = false;
  std::uint32_t mode = 0;
  std::uint32_t locks = 0;
};

constexpr Field<FwsmDraft> kFwsmFields[] = {
    {"valid", [](Context& c, const toml::node& n, const std::string& k, FwsmDraft& s) { return c.Bool(n, k, s.valid); }},
    {"reset_allowed", [](Context& c, const toml::node& n, const std::string& k, FwsmDraft& s) { return c.Bool(n, k, s.reset_allowed); }},
    {"mode", [](Context& c, const toml::node& n, const std::string& k, FwsmDraft& s) { return c.Number(n, k, 0, 7, s.mode); }},
    {"locks", [](Context& c, const toml::node& n, const std::string& k, FwsmDraft& s) { return c.Number(n, k, 0, 7, s.locks); }},
};

bool ReadFwsm(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  FwsmDraft fwsm;
  if (!ReadFieldTable(c, n, k, kFwsmFields, fwsm)) return false;
  adapter.fwsm = (fwsm.valid ? lan1g::kFirmwareValid : 0) | (fwsm.reset_allowed ? lan1g::kFirmwareResetAllowed : 0) |
                 fwsm.mode << 1 | fwsm.locks << 7;
  return true;
}

struct FlashDraft {
  Lan1gFlashRegion region;
  std::optional<std::string> image;
  toml::source_region image_where;
  // A part beside the controller instead of the chipset's region.
  std::string kind;
  toml::source_region kind_where;
  std::optional<std::uint32_t> part;
  toml::source_region part_where;
  std::optional<std::uint32_t> size;
  toml::source_region size_where;
  std::optional<bool> protect;  // an FLSW flash's
  toml::source_region protect_where;
  std::vector<std::pair<std::string, toml::source_region>> region_keys;  // the chipset region's only
};

// Notes a key that describes the chipset region, which a part has not.
bool RegionKey(FlashDraft& s, const toml::node& n, const std::string& k) {
  s.region_keys.emplace_back(k, n.source());
  return true;
}

constexpr Field<FlashDraft> kFlashFields[] = {
    {"base_sector", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return RegionKey(s, n, k) && c.Number(n, k, 0, 0x1FFF, s.region.base_sector); }},
    {"limit_sector", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return RegionKey(s, n, k) && c.Number(n, k, 0, 0x1FFF, s.region.limit_sector); }},
    {"valid_bank", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) { return RegionKey(s, n, k) && c.Number(n, k, 0, 2, s.region.valid_bank); }},
    {"erase_block", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       RegionKey(s, n, k);
       std::uint32_t bytes = 0;
       if (!c.Number(n, k, 256, 65536, bytes)) return false;
       for (std::uint8_t i = 0; i < 4; ++i) {
         if (spi::kEraseBlockBytes[i] == bytes) {
           s.region.erase_block = i;
           return true;
         }
       }
       return c.Fail(n.source(), k, "is 256, 4096, 8192 or 65536");
     }},
    {"image", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       s.image_where = n.source();
       return c.String(n, k, s.image.emplace(), 4096);
     }},
    {"kind", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       s.kind_where = n.source();
       return Choice(c, n, k, {"parallel", "spi", "protected", "flsw"}, s.kind);
     }},
    {"part", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       s.part_where = n.source();
       return c.Number(n, k, 0, 0xFFFFFF, s.part.emplace());
     }},
    {"size", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       s.size_where = n.source();
       if (!c.Number(n, k, 0x1000, 0x1000000, s.size.emplace())) return false;
       if ((*s.size & (*s.size - 1)) != 0) return c.Fail(n.source(), k, "is a power of two");
       return true;
     }},
    {"protected", [](Context& c, const toml::node& n, const std::string& k, FlashDraft& s) {
       s.protect_where = n.source();
       return c.Bool(n, k, s.protect.emplace());
     }},
};

// The chipset flash region of MAC types 19-24: its sectors, the erase
// block, and the NVM image (little-endian words) in the valid bank.
bool ReadChipsetFlash(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  FlashDraft flash;
  if (!ReadFieldTable(c, n, k, kFlashFields, flash)) return false;
  if (!flash.kind.empty() && !flash.region_keys.empty()) {
    return c.Fail(flash.region_keys.front().second, flash.region_keys.front().first, "is the chipset region's, not a part's");
  }
  if (flash.protect && flash.kind != "flsw") return c.Fail(flash.protect_where, Join(k, "protected"), "only an FLSW flash has it");
  if (flash.kind == "flsw") {
    // Fennick's external flash: its bytes from a raw file.
    L::FennickFlash fennick;
    if (flash.size) {
      if (*flash.size < 0x10000) return c.Fail(flash.size_where, Join(k, "size"), "is 64 KB at least for an FLSW flash");
      fennick.setup.size = *flash.size;
    }
    if (flash.part) {
      fennick.setup.jedec_id = {static_cast<std::uint8_t>(*flash.part >> 16), static_cast<std::uint8_t>(*flash.part >> 8),
                                static_cast<std::uint8_t>(*flash.part)};
    }
    fennick.setup.protect = flash.protect.value_or(false);
    if (flash.image) {
      std::filesystem::path path;
      if (!c.FilePath(flash.image_where, Join(k, "image"), *flash.image, path) ||
          !c.ReadFile(flash.image_where, Join(k, "image"), path, fennick.setup.size, fennick.image)) {
        return false;
      }
    }
    adapter.fennick_flash = std::move(fennick);
    return true;
  }
  if (!flash.kind.empty()) {
    if (!flash.part) return c.Fail(flash.kind_where, Join(k, "part"), "is required with `kind`");
    if (*flash.part > 0xFFFF) return c.Fail(flash.part_where, Join(k, "part"), "is a 16-bit ID for this kind");
    if (flash.image) return c.Fail(flash.image_where, Join(k, "image"), "is not this kind's: the part starts erased");
    if (flash.kind == "protected") {
      if (FindLan1gProtectedPart(static_cast<std::uint16_t>(*flash.part)) == nullptr) {
        return c.Fail(flash.part_where, Join(k, "part"), "is 0x1F86, 0xBF86, 0x9D86 or 0x2086");
      }
      if (flash.size) return c.Fail(flash.size_where, Join(k, "size"), "is not a protected flash's (1 MB)");
      adapter.protected_flash = static_cast<std::uint16_t>(*flash.part);
      return true;
    }
    adapter.part_flash = {.parallel = flash.kind == "parallel", .id = static_cast<std::uint16_t>(*flash.part),
                          .size = flash.size.value_or(0x10000)};
    return true;
  }
  if (flash.part || flash.size) return c.Fail(n.source(), Join(k, "kind"), "is required with `part` or `size`");
  if (flash.image && !ReadWordFile(c, flash.image_where, Join(k, "image"), *flash.image, kLan1gFlashNvmWords,
                                   flash.region.words)) {
    return false;
  }
  adapter.chipset_flash = std::move(flash.region);
  return true;
}

constexpr Field<L::Sriov> kSriovFields[] = {
    {"total_vfs", [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) { return c.Number(n, k, 1, 15, s.total_vfs); }},
    {"page_size", [](Context& c, const toml::node& n, const std::string& k, L::Sriov& s) {
       return ReadSriovPageSize(c, n, k, s.page_size);
     }},
};

// Virtual functions: how many the function offers and the system page
// size it starts with.
bool ReadSriov(Context& c, const toml::node& n, const std::string& k, L& adapter) {
  L::Sriov sriov;
  if (!ReadFieldTable(c, n, k, kSriovFields, sriov)) return false;
  adapter.sriov = sriov;
  adapter.sriov_where = n.source();
  return true;
}

constexpr Field<L> kLan1gFields[] = {
    {"personality", [](Context& c, const toml::node& n, const std::string& k, L& s) {
       std::vector<std::string_view> names;
       for (const Lan1gPersonalityName& row : kLan1gPersonalityNames) names.push_back(row.name);
       std::string which;
       if (!Choice(c, n, k, names, which)) return false;
       for (const Lan1gPersonalityName& row : kLan1gPersonalityNames) {
         if (row.name == which) s.personality = row.personality;
       }
       return true;
     }},
    {"nvm", ReadNvm},
    {"partner", ReadPartner},
    {"phy", ReadPhy},
    {"firmware", ReadFirmware},
    {"invm", ReadInvm},
    {"link_mode", ReadLinkMode},
    {"sfp", ReadSfp},
    {"thermal", ReadThermal},
    {"fwsm", ReadFwsm},
    {"flash", ReadChipsetFlash},
    {"platform_latency", [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 0xFFFF, s.platform_latency);
     }},
    kMemoryBarField<L, &L::memory>,
    kIoBarField<L, &L::io>,
    kMsixBarField<L, &L::msix>,
    {"power_state", [](Context& c, const toml::node& n, const std::string& k, L& s) {
       return c.Number(n, k, 0, 3, s.power_state);
     }},
    kCsrWindowField<L, &L::csr_window>,
    {"wire", [](Context& c, const toml::node& n, const std::string& k, L& s) { return ReadAdapterWire(c, n, k, s.wire); }},
    {"sriov", ReadSriov},
};

// A copper port needs a PHY to link through, and the oldest MAC reaches none
// and has no integrated NVM.
bool CheckLan1g(Context& c, const toml::source_region&, const std::string& k, const L& settings) {
  if (settings.copper && !settings.phy) return c.Fail(settings.partner_where, Join(k, "partner"), "a copper partner needs a phy");
  if (settings.phy && settings.personality == Lan1gPersonality::kKelbin) {
    return c.Fail(settings.phy_where, Join(k, "phy"), "the kelbin personality reaches no PHY");
  }
  if (settings.invm && settings.personality == Lan1gPersonality::kKelbin) {
    return c.Fail(settings.invm_where, Join(k, "invm"), "the kelbin personality has no integrated NVM");
  }
  return true;
}

// Only the server MACs with virtual functions have the capability.
bool CheckLan1gDevice(Context& c, const std::string& k, std::uint16_t device_id, const L& settings) {
  const std::uint32_t type = (device_id >> 4) & 0xFF;
  if (settings.sriov && ((device_id & 0xF000) != 0x1000 || (type != 26 && type != 28 && type != 29))) {
    return c.Fail(settings.sriov_where, Join(k, "sriov"), "only MAC types 26, 28 and 29 have virtual functions");
  }
  return true;
}

std::unique_ptr<AdapterModel> MakeLan1g(Clock& clock, std::uint16_t device_id, L& settings) {
  const Lan1gPersonality personality = settings.personality.value_or(Lan1gPersonalityFor(device_id));
  auto nic = std::make_unique<Lan1g>(clock, personality, device_id);
  nic->partner = settings.partner;
  nic->firmware.swfw_hold = settings.firmware.swfw_hold;
  nic->firmware.swfw_hold_us = settings.firmware.swfw_hold_us;
  nic->firmware.patch_hold_ms = settings.patch_hold_ms;
  nic->firmware.manageability_control = settings.manageability_control;
  nic->firmware.ram_window = settings.firmware_ram_window;
  nic->invm = settings.invm;
  if (settings.phy) {
    // The machine a description gives has been on for a while: its links are up.
    nic->UsePhy(*settings.phy->kind, settings.phy->id, settings.phy->address, settings.copper).PoweredLongAgo();
    nic->copper = settings.copper.has_value();
    nic->phy()->silent = settings.phy->silent;
  }
  if (settings.link_mode) nic->link_mode = *settings.link_mode;
  if (settings.sfp && settings.sfp->present) nic->UseSfp(settings.sfp->bytes);
  if (settings.thermal) {
    ThermalSensor& sensor = nic->UseThermalSensor();
    for (std::size_t i = 0; i < settings.thermal->size(); ++i) sensor.SetTemperature(i, (*settings.thermal)[i]);
  }
  if (settings.fwsm) nic->firmware.firmware_semaphore = *settings.fwsm;
  nic->chipset.platform_latency = static_cast<std::uint16_t>(settings.platform_latency);
  nic->memory_bar = settings.memory;
  nic->io_bar = settings.io;
  nic->msix_bar = settings.msix;
  nic->power_state = settings.power_state;
  nic->config_window.broken = !settings.csr_window;
  nic->wire.peer = settings.wire;
  AdapterNvm& nvm = settings.nvm;
  if (nvm.kind == AdapterNvm::Kind::kMicrowire) {
    nic->UseMicrowire(std::move(nvm.words), nvm.address_bits, nvm.busy_polls);
  } else if (nvm.kind == AdapterNvm::Kind::kSpi) {
    nic->UseSpi(std::move(nvm.words), nvm.address_bits, nvm.page_bytes, nvm.busy_polls);
  } else if (nvm.kind == AdapterNvm::Kind::kFlash) {
    nic->UseFlash(std::move(nvm.words));
  }
  if (settings.chipset_flash) nic->UseChipsetFlash(Lan1gChipsetFlashSetup(*settings.chipset_flash));
  if (settings.part_flash && settings.part_flash->parallel) {
    nic->UseParallelFlash(Lan1gParallelFlashRow(settings.part_flash->id, settings.part_flash->size));
  } else if (settings.part_flash) {
    nic->UseSpiFlash(Lan1gSpiFlashRow(settings.part_flash->id, settings.part_flash->size));
  }
  if (settings.protected_flash) nic->UseProtectedFlash(*FindLan1gProtectedPart(*settings.protected_flash));
  if (settings.fennick_flash) {
    Lan1gFennickFlash& flash = nic->UseFennickFlash(settings.fennick_flash->setup);
    const std::string& image = settings.fennick_flash->image;
    std::copy(image.begin(), image.end(), flash.engine.memory().begin());
  }
  if (settings.sriov) nic->UseSriov(settings.sriov->total_vfs, settings.sriov->page_size);
  nic->Apply();
  return nic;
}

}  // namespace

extern constinit const AdapterKind kLan1gAdapterKind = AdapterKindOf<L, kLan1gFields, CheckLan1g, MakeLan1g, CheckLan1gDevice>(
    Lan1g::kModel, "sim/devices/lan1g/README.md", kLan1gBarLayout);

}  // namespace sim::description
