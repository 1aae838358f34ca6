#include "sim/devices/lan10g/lan10g_phy_kinds.h"

namespace sim::lan10g_phy {
namespace {

constexpr std::uint8_t kPma = 1;
constexpr std::uint8_t kPcs = 3;
constexpr std::uint8_t kPhyXs = 4;
constexpr std::uint8_t kAn = 7;
constexpr std::uint8_t kVendor = 30;
constexpr std::uint32_t Mmds(std::initializer_list<std::uint8_t> devices) {
  std::uint32_t bits = 0;
  for (const std::uint8_t device : devices) bits |= 1u << device;
  return bits;
}
constexpr std::uint32_t kCopperMmds = Mmds({kPma, kPcs, kPhyXs, kAn, kVendor});
constexpr std::uint32_t kFibreMmds = Mmds({kPma, kPcs, kPhyXs});

// Speed abilities (1.4): 10 Gb/s, 1 Gb/s, 100 Mb/s. Extended abilities
// (1.0xB): 10GBASE-T bit 2, 1000BASE-T bit 5, 100BASE-TX bit 7.
constexpr MmdRegister kCopperAbilities[] = {
    {.device = kPma, .reg = 4, .value = 0x0031, .writable = 0},
    {.device = kPma, .reg = 0xB, .value = 0x00A4, .writable = 0},
};

constexpr MmdRegister kTnxRegisters[] = {
    kCopperAbilities[0],
    kCopperAbilities[1],
    {.device = kAn, .reg = 0, .value = 0x3000},      // negotiation enabled
    {.device = kAn, .reg = 0x10, .value = 0x01E1},   // 100 Mb/s and below
    {.device = kAn, .reg = 0x17, .value = 0x4000},   // 1 Gb/s
    {.device = kAn, .reg = 0x20, .value = 0x1000},   // 10 Gb/s
    {.device = kVendor, .reg = 0xB, .value = 0x0317, .writable = 0},  // firmware version
};
constexpr Phy45LiveField kTnxLive[] = {
    {.device = kPma, .reg = 0x9005, .mask = 0x0008, .shows = Phy45Shows::kOverTemperature},
    {.device = kVendor, .reg = 1, .mask = 0x0008, .shows = Phy45Shows::kLinkUp},
    {.device = kVendor, .reg = 1, .mask = 0x0010, .shows = Phy45Shows::kAt1G},
};

constexpr MmdRegister kIntegratedRegisters[] = {
    kCopperAbilities[0],
    kCopperAbilities[1],
    {.device = kAn, .reg = 0, .value = 0x3000},
    {.device = kAn, .reg = 0x10, .value = 0x01E1},
    {.device = kAn, .reg = 0x20, .value = 0x1000},
    {.device = kAn, .reg = 0xC400, .value = 0x8000},
    // Firmware-load controls software sets after a firmware module update:
    // 0xC474 trimmed to bit 0, 0xC442 bit 0 set.
    {.device = kPma, .reg = 0xC442, .value = 0x0000},
    {.device = kPma, .reg = 0xC474, .value = 0x00F1},
    {.device = kVendor, .reg = 0x20, .value = 0x0102, .writable = 0},  // firmware version
    {.device = kVendor, .reg = 0xC421, .value = 0x5A00},  // caution at 90 degrees
    {.device = kVendor, .reg = 0xC423, .value = 0x6E00},  // maximum operating 110 degrees
};
constexpr Phy45LiveField kIntegratedLive[] = {
    {.device = kVendor, .reg = 0xC820, .mask = 0xFF00, .shows = Phy45Shows::kTemperature},
};

constexpr Phy45LiveField kNlLive[] = {
    {.device = kPma, .reg = 0xC79F, .mask = 0x0001, .shows = Phy45Shows::kLinkUp, .latched_low = true},
    {.device = kPma, .reg = 0xC00C, .mask = 0x0001, .shows = Phy45Shows::kLinkDown},
};
constexpr MmdRegister kTenGigOnly[] = {
    {.device = kPma, .reg = 4, .value = 0x0001, .writable = 0},
    {.device = kPma, .reg = 0xB, .value = 0x0000, .writable = 0},
};

constexpr MmdRegister kUnknownRegisters[] = {
    {.device = kPma, .reg = 4, .value = 0x0031, .writable = 0},
    {.device = kPma, .reg = 0xB, .value = 0x0024, .writable = 0},
    {.device = kAn, .reg = 0, .value = 0x3000},
    {.device = kAn, .reg = 0x10, .value = 0x01E1},
    {.device = kAn, .reg = 0x20, .value = 0x1000},
    {.device = kAn, .reg = 0xC400, .value = 0x8000},
};

}  // namespace

constinit const Phy45Kind kTnx = {
    .name = "tnx",
    .id = 0x00A19410,
    .devices = kCopperMmds,
    .registers = kTnxRegisters,
    .live = kTnxLive,
    .gigabit_advertisement = {.device = kAn, .reg = 0x17, .mask = 0x4000},
};

constinit const Phy45Kind kIntegrated = {
    .name = "integrated",
    .id = kIntegratedId,
    .devices = kCopperMmds,
    .registers = kIntegratedRegisters,
    .live = kIntegratedLive,
    .gigabit_advertisement = {.device = kAn, .reg = 0xC400, .mask = 0x8000},
    .clear_on_read = Mmd45Range{.device = kPcs, .first = 0xE810, .last = 0xE821},
    // External loopback 1.0xE400 bit 15; the PHY's state in 7.0xC810 bits
    // 9-13: 4 looped back, 2 negotiating.
    .line_loopback = {.control = {.device = kPma, .reg = 0xE400, .mask = 0x8000},
                      .state = {.device = kAn, .reg = 0xC810, .mask = 0x3E00},
                      .looped = 4,
                      .released = 2},
};

constinit const Phy45Kind kNl = {
    .name = "nl",
    .id = 0x03429050,
    .devices = kFibreMmds,
    .registers = kTenGigOnly,
    .live = kNlLive,
    .i2c = {.device = kPma, .command = 0xC30A, .data = 0xC30B, .status = 0xC30C},
};

constinit const Phy45Kind kOptical = {
    .name = "optical",
    .id = 0x0043A400,
    .devices = kFibreMmds,
    .registers = kTenGigOnly,
};

constinit const Phy45Kind kUnknown = {
    .name = "unknown",
    .id = 0x7A1C0A00,
    .devices = kCopperMmds,
    .registers = kUnknownRegisters,
    .gigabit_advertisement = {.device = kAn, .reg = 0xC400, .mask = 0x8000},
};

constinit const Phy45Kind kReady = {
    .name = "ready",
    .id = 0x7A1C0B00,
    .devices = kCopperMmds,
    .registers = kUnknownRegisters,
    .gigabit_advertisement = {.device = kAn, .reg = 0xC400, .mask = 0x8000},
};

const std::array<const Phy45Kind*, 6> kKinds = {&kTnx, &kIntegrated, &kNl, &kOptical, &kUnknown, &kReady};

const Phy45Kind* Find(std::string_view name) {
  for (const Phy45Kind* kind : kKinds) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

}  // namespace sim::lan10g_phy
