// The 100-megabit controller: a 32-byte register block (the CSR) in memory
// BAR 0 and I/O BAR 1, a command unit that runs linked command blocks from
// DMA memory, a receive unit that fills linked receive frame descriptors,
// the statistics dump, a Microwire EEPROM on CSR 0x0E, a 10/100 PHY behind
// the MDI control register, a parallel flash behind memory BAR 2 and, on
// some boards, the expansion-ROM BAR. Written from the behaviour software
// sees; the kind (`model = "fe100"`) is in fe100_kind.cpp and its keys in
// README.md beside this file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/bar_layout.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/blocks/wire/wire.h"

namespace sim {

class ParallelPart;
class RegisterLines;
class PhysicalMemory;
struct ParallelPartRow;

namespace fe100 {

// The CSR, by byte offset.
inline constexpr std::uint32_t kStatus = 0x00;          // 8: bits 2-5 RU status, 6-7 CU status
inline constexpr std::uint32_t kEvents = 0x01;          // 8: a 1 written clears
inline constexpr std::uint32_t kCommand = 0x02;         // 8: cleared once a command is accepted
inline constexpr std::uint32_t kMask = 0x03;            // 8: bit 0 masks every interrupt
inline constexpr std::uint32_t kPointer = 0x04;         // 32: the next command's operand
inline constexpr std::uint32_t kPort = 0x08;            // 32: 0 software reset, 2 selective reset
inline constexpr std::uint32_t kFlashControl = 0x0C;    // 8
inline constexpr std::uint32_t kEepromControl = 0x0E;   // 8: 0 clock, 1 select, 2 data in, 3 data out
inline constexpr std::uint32_t kMdi = 0x10;             // 32
inline constexpr std::uint32_t kLinkEvent = 0x18;       // 32: bit 31 link changed, a 1 written clears
inline constexpr std::uint32_t kGeneralControl = 0x1C;  // 8: bit 3 holds the PHY in reset
inline constexpr std::uint32_t kGeneralStatus = 0x1D;   // 8
inline constexpr std::uint64_t kCsrBytes = 32;
inline constexpr std::uint64_t kMemoryBarBytes = 0x1000;
// Where a machine with this controller places its DMA blocks (1 GiB).
inline constexpr std::uint64_t kDmaWindowBase = 0x80000000;
inline constexpr std::uint64_t kDmaWindowSize = 0x40000000;

// Status byte fields.
inline constexpr std::uint8_t kRuIdle = 0x00, kRuNoResources = 0x08, kRuReady = 0x10;
inline constexpr std::uint8_t kRuMask = 0x3C;
inline constexpr std::uint8_t kCuIdle = 0x00, kCuSuspended = 0x40, kCuActive = 0x80;
inline constexpr std::uint8_t kCuMask = 0xC0;

// Commands of the command byte.
inline constexpr std::uint8_t kRuStart = 0x01, kRuAbort = 0x04, kLoadRuBase = 0x06, kCuStart = 0x10, kCuResume = 0x20,
                              kLoadDumpAddress = 0x40, kLoadCuBase = 0x60, kDumpReset = 0x70;

// Command blocks and frame descriptors.
inline constexpr std::uint16_t kComplete = 0x8000;  // status
inline constexpr std::uint16_t kOk = 0x2000;
inline constexpr std::uint16_t kEndOfList = 0x8000;  // command
inline constexpr std::uint16_t kSuspend = 0x4000;
inline constexpr std::uint16_t kCountEof = 0x8000;  // RFD actual count
inline constexpr std::uint16_t kCountValid = 0x4000;
inline constexpr std::uint32_t kCbBytes = 2048;  // a CB's room, frame from +16
inline constexpr std::uint32_t kRfdData = 16;
inline constexpr std::uint32_t kDumpCounters = 16;
inline constexpr std::uint32_t kDumpDone = 0xA007;  // at +64 after a dump and reset

// The counters in dump order (the rest stay 0 here).
inline constexpr std::size_t kTxGood = 0, kRxGood = 9, kRxCrcErrors = 10, kRxResourceErrors = 12;

// Device IDs of the mini-PCI boards, whose expansion-ROM BAR software
// enables at the flash BAR's address.
inline constexpr std::uint16_t kMiniPciDevices[] = {0x0D04, 0x0D05, 0x0D14};
// The fiber board's subsystem (vendor 0x7A1C); copper boards carry 0x0001.
inline constexpr std::uint16_t kFiberSubsystem = 0x0F10;
inline constexpr std::uint16_t kCopperSubsystem = 0x0001;

}  // namespace fe100

// Where firmware leaves its BARs: a 2 MB slot, the CSR at its start, the
// flash at its second megabyte, and 32 ports.
inline constexpr BarLayout kFe100BarLayout = {
    .slot_bytes = 0x200000,
    .places = {BarSlotPlace{.offset = 0, .room = 0x100000}, BarSlotPlace{},
               BarSlotPlace{.offset = 0x100000, .room = 0x100000}, BarSlotPlace{}, BarSlotPlace{}, BarSlotPlace{}},
    .port_bytes = 0x20,
};

// Broken behaviours a description or a test may switch on.
struct Fe100Faults {
  bool count_without_valid = false;  // a filled RFD's count lacks bit 14
  bool count_beyond_rfd = false;     // a filled RFD's count says 16383 bytes, more than it holds
  bool lost_dump = false;            // a dump writes neither counters nor its completion word
};

struct Fe100Flash {
  std::uint16_t id = 0xBFD5;  // maker byte high
  std::uint32_t size = 0x20000;
  bool expansion_rom = false;  // an expansion-ROM BAR (mini-PCI and LOM boards)
};

struct Fe100Setup {
  const PhyKind* phy_kind = nullptr;  // null: the standard kind
  std::uint32_t phy_id = 0x02A80154;
  std::uint8_t phy_address = 1;
  std::optional<CopperPartner> partner = CopperPartner{.speed = 100};
  bool fiber = false;  // the fiber board's subsystem
  MicrowireEepromSetup eeprom;  // 64 or 256 words
  std::optional<Fe100Flash> flash;
  std::optional<std::uint64_t> command_us = 0;  // command byte cleared after; none: never
  std::optional<std::uint64_t> mdi_us = 10;     // MDI ready after; none: never
  Fe100Faults faults;
  WirePeer wire;
};

// What a command block did, in order (tests read it).
struct Fe100CbRun {
  std::uint32_t address;
  std::uint16_t command;
  bool operator==(const Fe100CbRun&) const = default;
};

class Fe100 final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "fe100";

  Fe100(Clock& clock, std::uint16_t device_id, const Fe100Setup& setup = {});
  ~Fe100() override;
  Fe100(const Fe100&) = delete;
  Fe100& operator=(const Fe100&) = delete;

  std::string_view model() const override { return kModel; }
  void Attach(PciFunction& function, std::uint8_t revision) override;
  void Reset() override;
  void SetLogging(bool on) override;
  const RegisterLog& log() const override { return registers.log; }
  // A bus master of 32-bit addresses: the machine's DMA blocks move below
  // 4 GiB (kDmaWindowBase) while none is taken.
  void Placed(Machine& machine) override;

  std::uint16_t device_id() const { return device_id_; }
  MicrowireEeprom& eeprom() { return *eeprom_; }
  Phy& phy() { return *phy_; }
  ParallelPart* flash() { return flash_.get(); }
  // The command byte clears this long after a command (none: never), and
  // the MDI ready bit sets this long after an operation (none: never).
  void SetCommandDelay(std::optional<std::uint64_t> us) { command_us_ = us; }
  void SetMdiDelay(std::optional<std::uint64_t> us) { mdi_us_ = us; }
  // The last configure's 32 bytes (zero before any).
  const std::array<std::uint8_t, 32>& map() const { return map_; }
  // The address setup's six bytes.
  const std::array<std::uint8_t, 6>& station_address() const { return station_; }
  std::uint8_t cu_status() const { return static_cast<std::uint8_t>(registers.Value(fe100::kStatus) & fe100::kCuMask); }
  std::uint8_t ru_status() const { return static_cast<std::uint8_t>(registers.Value(fe100::kStatus) & fe100::kRuMask); }
  // Every command block run, while logging.
  const EventLog<Fe100CbRun>& cbs_run() const { return cbs_run_; }
  // The hardware's counters, in dump order (a dump and reset zeroes them).
  std::array<std::uint32_t, fe100::kDumpCounters> counters{};

  RegisterFile registers;
  MdioBus mdio;
  Wire wire;
  Fe100Faults faults;
  // Frames that found no RFD to fill.
  std::uint64_t frames_dropped = 0;

 private:
  void OnCommand(std::uint8_t command);
  void OnMdi(std::uint32_t value);
  void OnPort(std::uint32_t value);
  void RunCu(std::uint32_t address);
  bool RunCb(std::uint32_t address, std::uint16_t& command, std::uint32_t& link);
  void Dump();
  void Receive(const WireFrame& frame);
  void SetCu(std::uint8_t status);
  void SetRu(std::uint8_t status);
  void Event(std::uint8_t bits);
  bool LinkUp() const;
  WireLoopback Loopback() const;
  bool Dma(std::uint64_t address, void* bytes, std::size_t size) const;
  bool DmaOut(std::uint64_t address, const void* bytes, std::size_t size) const;

  std::uint16_t device_id_;
  bool fiber_;
  std::unique_ptr<MicrowireEeprom> eeprom_;
  std::unique_ptr<RegisterLines> eeprom_lines_;
  std::unique_ptr<Phy> phy_;
  std::uint8_t phy_address_;
  std::optional<std::uint64_t> command_us_;
  std::optional<std::uint64_t> mdi_us_;
  std::uint64_t accepted_at_ = 0;  // the last command's time
  std::uint64_t mdi_at_ = 0;       // the last MDI operation's
  bool rom_written_ = false;
  std::unique_ptr<ParallelPart> flash_;
  bool expansion_rom_ = false;
  PhysicalMemory* memory_ = nullptr;

  std::uint32_t cu_base_ = 0;
  std::uint32_t ru_base_ = 0;
  std::uint32_t dump_address_ = 0;
  std::uint32_t cu_at_ = 0;  // the CB the unit suspended on
  std::uint32_t ru_at_ = 0;  // the next RFD to fill
  bool link_seen_ = false;
  std::array<std::uint8_t, 32> map_{};
  std::array<std::uint8_t, 6> station_{};
  EventLog<Fe100CbRun> cbs_run_;
};

}  // namespace sim
