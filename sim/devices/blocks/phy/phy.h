// A clause-22 copper PHY on an MDIO bus (or behind an I2C adapter): the
// standard registers (control, status with its latched-low link,
// identifier, advertisement, partner ability, 1000BASE-T control and
// status, the clause-45 window 13/14), the page scheme, windows and status
// fields its kind's row gives (phy_kind.h), and a copper link partner it
// negotiates with. Every other register, on every page, is a plain store
// that reads back what was written (a few hold a value of their own until
// then, as the row says). Time comes from the machine's clock: a reset and
// an autonegotiation end a set time after they start, judged at each
// access, so the model schedules no events.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/mmd.h"
#include "sim/devices/blocks/phy/phy_kind.h"

namespace sim {

// Speed/duplex abilities, in the bits the shared code advertises with.
inline constexpr std::uint8_t kAbility10Half = 0x01;
inline constexpr std::uint8_t kAbility10Full = 0x02;
inline constexpr std::uint8_t kAbility100Half = 0x04;
inline constexpr std::uint8_t kAbility100Full = 0x08;
inline constexpr std::uint8_t kAbility1000Half = 0x10;
inline constexpr std::uint8_t kAbility1000Full = 0x20;
inline constexpr std::uint8_t kAbilityAll = 0x2F;

// The far end of the cable and what the cable does to the signal.
struct CopperPartner {
  // What it can do; 0: it does not negotiate and runs forced at
  // `speed`/`full_duplex` (we then find it by parallel detection, half
  // duplex, never at 1000).
  std::uint8_t ability = kAbilityAll;
  bool pause = true;
  bool asym_pause = false;
  // The most it runs (10, 100 or 1000): a negotiating partner advertises
  // only its abilities up to these, so against a PHY that advertises them
  // the link resolves to them.
  std::uint16_t speed = 1000;
  bool full_duplex = true;
  bool link = true;  // false: cable unplugged, nothing ever links
  // The cable has two pairs only: a link that would resolve at 1000 comes
  // up at 100 with the downshift bit set.
  bool downshift = false;
  bool polarity_reversed = false;
  bool mdix = false;
  // Cable measurements as the kinds report them, while the link is up;
  // without link those registers read what was written (a test may put any
  // value there).
  std::uint8_t cable_index = 0;     // m88 3-bit index (17 bits 7-9; page 5 register 26 on 0x01410C90)
  std::uint16_t cable_length = 0;   // page-7 length register (16 + address)
  bool cable_in_metres = false;     // page-7 unit register 21 bit 0x0400
  // Channels A-D: the gain index quarn_2 shows in bits 9-15 of its channel
  // registers (7 bits) and quarn in bits 7-15 of its gain registers.
  std::array<std::uint8_t, 4> gains{};
  std::uint8_t cable_metres = 255;  // harbold 31 bits 2-9 (255: not available)
  std::uint8_t cable_distance = 0;  // thessby (5, 26) bits 0-2
  // Idle errors the link sees at 1000 Mb/s, counted in register 10 bits
  // 0-7 (cleared by each read, held at 255).
  std::uint16_t idle_errors_per_ms = 0;
  // It offers Energy Efficient Ethernet: on a PHY with EEE, a link at 100 or
  // 1000 Mb/s that the PHY advertises EEE for goes into low-power idle.
  bool eee = false;
  // It neither negotiates nor runs one speed parallel detection can find:
  // negotiation never completes, register 6 shows the fault (0x0010).
  bool parallel_detection_fault = false;
};

// One access as software made it: the MDIO address and register, the page
// the kind's scheme selected for it, and the value read or written.
struct PhyAccess {
  bool write = false;
  std::uint8_t address = 0;
  std::uint8_t reg = 0;
  std::uint16_t page = 0;
  std::uint16_t value = 0;
  friend bool operator==(const PhyAccess&, const PhyAccess&) = default;
};

struct PhyCounters {
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
  std::uint64_t software_resets = 0;  // control bit 15 written
  std::uint64_t hardware_resets = 0;  // reset line asserted
  std::uint64_t autoneg_restarts = 0;
  std::uint64_t wakeup_refused = 0;   // wake-up data accessed with access not enabled
  std::uint64_t loopback_entries = 0;  // control bit 14 written set while it was clear
};

// The resolved link, as the status registers show it.
struct PhyLink {
  bool up = false;
  std::uint16_t speed = 0;  // 10, 100 or 1000 when up
  bool full_duplex = false;
  bool downshifted = false;
  friend bool operator==(const PhyLink&, const PhyLink&) = default;
};

class Phy final : public MdioDevice {
 public:
  // The clock and the kind's row must outlive the PHY. `id` fills
  // registers 2 (high half) and 3 (low half, revision in its low nibble).
  // No partner: no link.
  Phy(const Clock& clock, const PhyKind& kind, std::uint32_t id, std::optional<CopperPartner> partner = std::nullopt);
  Phy(const Phy&) = delete;
  Phy& operator=(const Phy&) = delete;

  std::uint16_t Read(std::uint8_t address, std::uint8_t reg) override;
  void Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) override;
  // Clause-45 frames, on a kind whose row answers them: the MMDs of the
  // 13/14 window, each with its address register shared with the window.
  // While the reset line is held or the PHY is silent reads answer all
  // ones, as on clause 22.
  std::optional<std::uint16_t> Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op,
                                       std::uint16_t data) override;

  // The MAC's PHY reset line: while asserted the PHY reads all ones and
  // takes no writes; every register returns to its default, and the reset
  // ends `reset_ns` after the line is released.
  void SetResetLine(bool asserted);
  // In reset (line held, or a reset still running).
  bool InReset() const;

  // Plugs a partner in (or pulls it out): the link drops and, with
  // autonegotiation on, negotiation starts again.
  void SetPartner(std::optional<CopperPartner> partner);
  const std::optional<CopperPartner>& partner() const { return partner_; }

  // A machine starts long after its parts were powered: the negotiation
  // that began at power-on has ended, and a partner's link is up at once.
  void PoweredLongAgo();

  // The link as it stands now.
  PhyLink Link() const;
  // Control bit 14 as it stands: the PHY returns what the MAC sends, at the
  // forced speed of bits 6 and 13, whatever the cable.
  bool InLoopback() const;

  // The register store, without side effects: `space` is the MDIO address
  // on kinds that answer at two (two register spaces), else ignored;
  // `page` in the kind's scheme (0 where it has none). Live registers
  // (control, status, identifier, the status fields) are not in it.
  std::uint16_t Peek(std::uint16_t page, std::uint8_t reg, std::uint8_t space = 0) const;
  void Poke(std::uint16_t page, std::uint8_t reg, std::uint16_t value, std::uint8_t space = 0);
  // The wake-up registers and the debug registers (the row's windows), by
  // register number. The debug window's own two registers peek as last
  // written.
  std::uint16_t WakeupRegister(std::uint16_t number) const;
  // The extended registers, reached through the row's extended window;
  // unwritten ones read 0.
  std::uint16_t Emi(std::uint16_t address) const;
  void SetEmi(std::uint16_t address, std::uint16_t value) { emi_[address] = value; }
  std::uint16_t DebugRegister(std::uint8_t number) const;
  // The page the kind's page select holds at `address` now.
  std::uint16_t SelectedPage(std::uint8_t address = 0) const;
  // Clause-45 registers by device and register, as the window reads them
  // (through registers 13 and 14, on every kind) and clause-45 frames do.
  std::uint16_t Mmd(std::uint8_t device, std::uint16_t reg) const;
  // A part the row lists with EEE: device 7 register 60 advertises it (bit
  // 1 at 100, bit 2 at 1000 Mb/s, both after reset), device 3 register 1
  // shows low-power idle in bits 10-11.
  bool HasEee() const;

  const PhyKind& kind() const { return kind_; }
  std::uint32_t id() const { return id_; }

  // Analog fuses, read-only where the row's live fields show them: the
  // trim value, and the status with bit 0x0100 set when the trim was
  // already applied.
  std::uint16_t analog_fuse = 0x3A56;
  std::uint16_t fuse_status = 0x0000;
  // A fault: the page select registers read back another page (the one
  // written with bit 0 flipped) while the page written is the one used.
  bool page_reads_back_wrong = false;
  // A PHY with a second media port whose link the row's live fields show.
  bool other_port_link = false;
  // The row's settling register: the next this many reads answer a value
  // still settling (each one different).
  std::uint32_t mac_interface_unsettled_reads = 0;

  // A PHY that comes up deaf on MDIO: while silent every read answers all
  // ones (writes still land) until Wake(), the MAC's LANPHYPC toggle, or,
  // with `slow_mode_wakes`, a write that sets the row's slow MDIO bits.
  bool silent = false;
  // A fault: the row's lock-loss bits show the interconnect's lock loss
  // until this many hardware resets have passed.
  std::uint32_t lock_loss_resets = 0;
  bool slow_mode_wakes = true;
  void Wake() { silent = false; }

  // Timing, on the machine's clock.
  std::uint64_t reset_ns = 10 * kMicrosecond;   // control bit 15, and after the reset line
  std::uint64_t autoneg_ns = kMillisecond;      // restart to autonegotiation complete
  std::uint64_t forced_link_ns = kMillisecond;  // forced speed written to link up
  std::uint64_t loopback_link_ns = kMillisecond;  // loopback entered (or its speed changed) to link up
  // A PHY whose loopback takes only on the K-th entry (counted in
  // `loopback_entries`; 0 and 1: the first): before that an entry leaves
  // control bit 14 clear, as though it was never written.
  std::uint64_t loopback_takes_on_entry = 0;

  const EventLog<PhyAccess>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void SetLogging(bool on) { log_.logging = on; }
  const PhyCounters& counters() const { return counters_; }

 private:
  struct Slot;
  struct Negotiated {
    PhyLink link;             // what the link comes up as
    bool autoneg_complete = false;
  };
  std::uint8_t SpaceOf(std::uint8_t address) const;
  Slot Locate(std::uint8_t address, std::uint8_t reg) const;
  std::uint16_t ReadSlot(const Slot& slot, std::uint8_t address);
  void WriteSlot(const Slot& slot, std::uint16_t value);
  std::uint16_t ReadStandard(std::uint8_t reg);
  std::uint16_t IdleErrors();  // register 10's count, cleared by the read
  void WriteStandard(std::uint8_t reg, std::uint16_t value);
  void WriteControl(std::uint16_t value);
  std::uint16_t ReadMmdData();
  void WriteMmdData(std::uint16_t value);
  std::uint16_t Stored(std::uint8_t space, std::uint16_t page, std::uint8_t reg) const;
  bool WakeupEnabled() const;
  void RestoreDefaults();
  void Restart();
  Negotiated Resolve() const;
  bool AutonegOn() const;
  bool Settled() const;  // out of reset, powered, negotiation or forced set-up done

  const Clock& clock_;
  const PhyKind& kind_;
  std::uint32_t id_;
  std::optional<CopperPartner> partner_;

  std::uint16_t control_ = 0;
  bool link_latched_low_ = false;
  bool reset_line_ = false;
  std::uint64_t reset_done_at_ = 0;
  std::uint64_t link_at_ = 0;  // autonegotiation complete / forced link up
  Negotiated negotiated_;
  std::array<std::uint16_t, 3> page_{};      // by space: 0 (one-address kinds), address 1, address 2
  std::array<std::uint16_t, 3> page_raw_{};  // what the page select register reads
  std::uint16_t high_page_ = 0;      // the registers from the row's high_from, by their own page select
  std::uint16_t high_page_raw_ = 0;
  std::uint64_t idle_from_ = 0;      // idle errors count from here
  std::uint64_t idle_carry_ = 0;     // part of an error (ns x errors per ms)
  std::uint16_t debug_address_ = 0;
  std::array<std::uint16_t, 64> debug_{};
  std::uint16_t wakeup_address_ = 0;
  std::map<std::uint16_t, std::uint16_t> wakeup_;
  std::uint16_t emi_address_ = 0;
  std::map<std::uint16_t, std::uint16_t> emi_;
  std::uint16_t mmd_control_ = 0;
  MmdSpace mmd_;
  std::map<std::uint32_t, std::uint16_t> store_;  // space << 24 | page << 8 | register

  EventLog<PhyAccess> log_;
  PhyCounters counters_;
};

}  // namespace sim
