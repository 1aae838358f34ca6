// What tells one clause-22 PHY from another: one row per kind, added by the
// family whose controllers carry it (a family's rows live in its own
// folder). A row says how the kind pages its registers, where its windows
// are, which registers the link and the cable show bits in, what some
// registers hold before they are written, and switches for the few
// behaviours only some kinds have. The PHY (phy.h) reads the row; it never
// asks which kind it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sim {

class Phy;
struct PhyLink;
struct CopperPartner;

// A register that selects the page of the registers it pages: the page is
// the value written shifted right by `shift`. Register 0: none.
struct PhyPageSelect {
  std::uint8_t reg = 0;
  std::uint8_t shift = 0;
};

// Register spaces: one-address kinds have only space 0; two-address kinds
// have address 1's (space 1) and the other address's (space 2).
inline constexpr std::uint8_t kPhyNoSpace = 0xFF;     // the window does not exist
inline constexpr std::uint8_t kPhyEverySpace = 0xFE;  // the window is in every space

// Two registers of a page: the first holds an address, the second reads and
// writes the register it names, in a register file of the window's own.
struct PhyWindow {
  std::uint8_t space = kPhyNoSpace;
  std::uint16_t page = 0;
  std::uint8_t address = 0;
  std::uint8_t data = 0;
};

struct PhyRegisterAt {
  std::uint16_t page = 0;
  std::uint8_t reg = 0;
};

// Bits of one register (mask 0: none).
struct PhyBits {
  std::uint16_t page = 0;
  std::uint8_t reg = 0;
  std::uint16_t mask = 0;
};

// What a live field's value is made from: the link as it stands, the far
// end (a partner without measurements while there is none or the PHY
// loops), the PHY (its fault and fuse switches) and the field's channel.
struct PhyLiveInput {
  const PhyLink& link;
  const CopperPartner& partner;
  const Phy& phy;
  std::uint8_t channel;
};

// A register whose `mask` bits show the link or the cable; the rest of it
// is the plain store.
inline constexpr std::uint8_t kPhyAddressRelative = 0xFF;  // register 16 + the MDIO address accessed
struct PhyLiveField {
  std::uint16_t page = 0;
  std::uint8_t reg = 0;  // or kPhyAddressRelative
  std::uint16_t mask = 0;
  std::uint16_t (*value)(const PhyLiveInput&) = nullptr;
  std::uint8_t channel = 0;
  // A cable measurement: without link the register reads as stored, so a
  // test can put any value there.
  bool measured = false;
  // Shows its value whether the link is up or not (a fuse, another port's
  // link); other fields show 0 while it is down.
  bool without_link = false;
  std::uint32_t id = 0;  // only on this part (0: any)
};

// What a register of the store reads before anything is written to it (and
// again after a hardware reset).
struct PhyRegisterDefault {
  std::uint16_t page = 0;
  std::uint8_t reg = 0;
  std::uint16_t value = 0;
};

struct PhyKind {
  std::string_view name;  // as a description names it

  // Pages: registers below `paged_from` are always page 0; from there the
  // space's page select (and `also`, in every space) picks the page, and
  // from `high_from` the `high` select does.
  bool two_spaces = false;  // address 1 and the others are separate register spaces
  std::array<PhyPageSelect, 3> select{};  // by space
  PhyPageSelect also{};
  std::uint8_t paged_from = 32;
  PhyPageSelect high{};
  std::uint8_t high_from = 32;

  // Windows: a debug register file (64 registers, six address bits), the
  // wake-up registers (taking accesses only while `wakeup_enable` is set)
  // and an extended register file, each where its row puts it.
  PhyWindow debug{};
  PhyWindow wakeup{};
  PhyBits wakeup_enable{};
  PhyWindow extended{};

  std::span<const PhyLiveField> live{};
  std::span<const PhyRegisterDefault> defaults{};

  // Counters: the registers from this one on its page clear when read.
  std::optional<PhyRegisterAt> clear_on_read{};
  // Reads no two alike while Phy::mac_interface_unsettled_reads runs down.
  std::optional<PhyRegisterAt> settling{};
  // A write that sets these wakes a PHY silent on MDIO (Phy::slow_mode_wakes).
  PhyBits slow_mdio{};
  // Set while Phy::lock_loss_resets has not run out.
  PhyBits lock_loss{};
  // The parts (identifiers) with Energy Efficient Ethernet: clause-45
  // 7.60 advertises it after reset, 3.1 shows low-power idle.
  std::span<const std::uint32_t> eee_parts{};
  // Answers clause-45 frames too, on the MMDs its 13/14 window reaches.
  bool clause45 = false;
  // A 10/100 part: no 1000BASE-T registers or abilities (register 9 reads
  // 0 until written and is never advertised, register 15 reads 0, status
  // shows no extended status), control bit 6 is no speed bit, and control
  // comes out of reset at 100 full with autonegotiation.
  bool fast_only = false;
};

// A plain gigabit PHY: the standard registers and nothing of a kind's own
// (every other register a plain store).
inline constexpr PhyKind kPlainGigabitPhy{.name = "gigabit"};

}  // namespace sim
