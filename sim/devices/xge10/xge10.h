// The early 10-gigabit controller: 128 KB of registers in memory BAR 0 and
// behind an I/O port pair (BAR 2), a Microwire EEPROM on register 0x018, a
// clause-45 PHY with its optics behind the MDIO command and data registers,
// statistics cleared by reading, and a parallel flash behind memory BAR 1.
// Written from the behaviour software sees; the kind (`model = "xge10"`) is
// in xge10_kind.cpp and its keys in README.md beside this file.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/bar_layout.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy45.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/blocks/wire/wire.h"

namespace sim {

class DmaRings;
class ParallelPart;
class RegisterLines;
class PhysicalMemory;

namespace xge10 {

// Registers, by byte offset.
inline constexpr std::uint32_t kControl = 0x000;         // 3 link reset, 5 loopback, 18 LED off, 26 reset
inline constexpr std::uint32_t kControl1 = 0x008;        // 0x2000 reloads RAR 0 from the EEPROM
inline constexpr std::uint32_t kStatus = 0x010;          // 1 link up, 11-15 bus, 13 PCI-X
inline constexpr std::uint32_t kEepromControl = 0x018;   // 0 clock, 1 select, 2 data in, 3 data out
inline constexpr std::uint32_t kInterruptCause = 0x080;  // read to clear
inline constexpr std::uint32_t kInterruptMask = 0x098;
inline constexpr std::uint32_t kReceiveControl = 0x100;
inline constexpr std::uint32_t kHighWater = 0x108;
inline constexpr std::uint32_t kLowWater = 0x110;
inline constexpr std::uint32_t kRar = 0x180;   // low, high; 8 apart, entries 0-2
inline constexpr std::uint32_t kMta = 0x200;   // 128 words
inline constexpr std::uint32_t kVfta = 0x400;  // 128 words
inline constexpr std::uint32_t kTransmitControl = 0x600;
inline constexpr std::uint32_t kPauseTime = 0x640;
inline constexpr std::uint32_t kXpcsStatus = 0x720;  // 12 lanes aligned
inline constexpr std::uint32_t kMdioCommand = 0x758;
inline constexpr std::uint32_t kMdioData = 0x760;
inline constexpr std::uint32_t kStatisticsFirst = 0x2000;
inline constexpr std::uint32_t kStatisticsLast = 0x21D8;
inline constexpr std::uint32_t kMacLoopback = 0x4050;  // 10
// The counters traffic feeds: received (0x2000/0x2004), sent (0x2100/0x2104), CRC errors.
inline constexpr std::uint32_t kReceivedPackets = 0x2000, kSentPackets = 0x2100, kCrcErrors = 0x2068;
inline constexpr std::uint32_t kReceiveBufferBytes = 16384;
// The packet buffer: receive bytes 0-0x3FFFF, transmit 0x40000-0x47FFF, each
// part seen through a 4 KiB window whose page (the byte offset into the
// part, low 12 bits clear) its register selects.
inline constexpr std::uint32_t kPacketBufferBytes = 0x48000, kTransmitPart = 0x40000;
inline constexpr std::uint32_t kReceivePage = 0x4058, kTransmitPage = 0x4060;
inline constexpr std::uint32_t kReceiveWindow = 0x5000, kTransmitWindow = 0x6000, kWindowBytes = 0x1000;
inline constexpr std::uint32_t kRegisterBytes = 0x20000;
inline constexpr std::uint32_t kPortBytes = 8;

inline constexpr std::uint32_t kReset = 1u << 26;
inline constexpr std::uint32_t kLinkReset = 1u << 3;
inline constexpr std::uint32_t kLoopback = 1u << 5;
inline constexpr std::uint32_t kLedOff = 1u << 18;
inline constexpr std::uint32_t kReload = 0x2000;
inline constexpr std::uint32_t kLinkUp = 1u << 1;
inline constexpr std::uint32_t kPciX = 1u << 13;
inline constexpr std::uint32_t kAligned = 1u << 12;
inline constexpr std::uint32_t kMacLoopbackBit = 1u << 10;
inline constexpr std::uint32_t kMdioBusy = 1u << 30;
inline constexpr std::uint32_t kMdioWrite = 1u << 26;
inline constexpr std::uint32_t kMdioRead = 1u << 27;

// The PHY's optics vendor name, one character in each of these registers
// of the PMA/PMD (device 1).
inline constexpr std::uint16_t kOpticsVendor = 0x803A;
inline constexpr std::size_t kOpticsVendorBytes = 5;

// The four device IDs; the EEPROM's word 13 repeats one of the first three
// to name the optics (A, B, C), the fourth board names none.
inline constexpr std::uint16_t kDeviceA = 0x1A10, kDeviceB = 0x1A11, kDeviceC = 0x1A12, kDeviceD = 0x1A13;
inline constexpr std::uint16_t kDevices[] = {kDeviceA, kDeviceB, kDeviceC, kDeviceD};

// PCI configuration dword 0x39 (offset 0xE4): bits 16-23 software may set.
inline constexpr std::uint32_t kConfigDword39 = 0x39 * 4;

}  // namespace xge10

// Where firmware leaves its BARs: a 1 MB slot, the registers at its start,
// the flash at its second half, and 8 ports.
inline constexpr BarLayout kXge10BarLayout = {
    .slot_bytes = 0x100000,
    .places = {BarSlotPlace{.offset = 0, .room = 0x80000}, BarSlotPlace{.offset = 0x80000, .room = 0x80000},
               BarSlotPlace{}, BarSlotPlace{}, BarSlotPlace{}, BarSlotPlace{}},
    .port_bytes = xge10::kPortBytes,
};

struct Xge10Flash {
  std::uint16_t id = 0xBFD5;  // maker byte high
  std::uint32_t size = 0x20000;
};

struct Xge10Setup {
  MicrowireEepromSetup eeprom;          // 64 words
  std::string optics_vendor = "ARVAN";  // the PHY's five vendor bytes (padded with spaces)
  bool pcix = true;                     // the status shows a 133 MHz, 64-bit PCI-X bus
  bool io = true;                       // the I/O BAR is there
  std::optional<Xge10Flash> flash = Xge10Flash{};
  bool plugged = true;                          // the optics see a partner
  std::optional<std::uint64_t> align_us = 20;   // link reset to lanes aligned; none: never
  std::optional<std::uint64_t> reset_us = 100;  // control bit 26 clears after; none: never
  std::optional<std::uint64_t> mdio_us = 5;     // MDIO busy clears after; none: never
  WirePeer wire;
};

class Xge10 final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "xge10";

  Xge10(Clock& clock, std::uint16_t device_id, const Xge10Setup& setup = {});
  ~Xge10() override;
  Xge10(const Xge10&) = delete;
  Xge10& operator=(const Xge10&) = delete;

  std::string_view model() const override { return kModel; }
  void Attach(PciFunction& function, std::uint8_t revision) override;
  void Reset() override;
  void SetLogging(bool on) override;
  const RegisterLog& log() const override { return registers.log; }

  std::uint16_t device_id() const { return device_id_; }
  MicrowireEeprom& eeprom() { return *eeprom_; }
  Phy45& phy() { return *phy_; }
  ParallelPart* flash() { return flash_.get(); }
  DmaRings& rings() { return *rings_; }
  // The packet buffer's bytes (the device's own side).
  std::vector<std::uint8_t> packet_buffer = std::vector<std::uint8_t>(xge10::kPacketBufferBytes);
  bool LinkUp() const;
  bool Aligned() const;
  bool LedOn() const { return (registers.Value(xge10::kControl) & xge10::kLedOff) == 0; }
  WireLoopback Loopback() const;
  // Resets and link resets seen.
  std::uint32_t resets = 0;
  std::uint32_t link_resets = 0;

  RegisterFile registers;
  MdioBus mdio;
  Wire wire;
  // The port pair's latched offset.
  std::uint32_t port_offset = 0;
  // Faults a test may switch on at any time (none: never).
  std::optional<std::uint64_t> align_us;
  std::optional<std::uint64_t> reset_us;
  std::optional<std::uint64_t> mdio_us;

 private:
  void OnControl();
  void OnMdio();
  void ReloadRar0();
  void Count(std::uint32_t offset);
  void Receive(const WireFrame& frame);
  std::uint8_t* PacketBufferWord(std::uint32_t offset);

  std::uint16_t device_id_;
  bool pcix_;
  bool io_;
  std::vector<MmdRegister> phy_registers_;
  Phy45Kind phy_kind_;
  std::unique_ptr<MicrowireEeprom> eeprom_;
  std::unique_ptr<RegisterLines> eeprom_lines_;
  std::unique_ptr<Phy45> phy_;
  std::unique_ptr<ParallelPart> flash_;
  std::unique_ptr<DmaRings> rings_;
  PhysicalMemory* memory_ = nullptr;
  std::uint64_t reset_at_ = 0;
  bool resetting_ = false;
  std::uint64_t link_reset_at_ = 0;
  bool link_resetting_ = false;
  std::uint64_t mdio_at_ = 0;
};

}  // namespace sim
