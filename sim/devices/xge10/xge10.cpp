#include "sim/devices/xge10/xge10.h"

#include <cstring>

#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/hardware/pci.h"

namespace sim {

using namespace xge10;

namespace {

constexpr std::uint32_t kStatisticsWords = (kStatisticsLast - kStatisticsFirst) / 4 + 1;
constexpr std::size_t kPlainRegisters = 24;
constexpr std::uint32_t kWindowWords = kWindowBytes / 4;
constexpr std::size_t kRegisterCount = kPlainRegisters + 6 + 128 + 128 + kStatisticsWords + 3 + 2 * kWindowWords;

// The status's bus fields on a PCI-X board: 133 MHz (bits 14-15 = 2), 64 bits (bit 12).
constexpr std::uint32_t kPciXBus = kPciX | 0x1000 | 0x8000;

constexpr std::array<Register, kRegisterCount> MakeRegisters() {
  std::array<Register, kRegisterCount> table{};
  const Register plain[kPlainRegisters] = {
      {.name = "CTRL", .offset = kControl, .width = 4},
      {.name = "CTRL1", .offset = kControl1, .width = 4, .self_clearing = kReload},
      {.name = "STATUS", .offset = kStatus, .width = 4, .read_only = 0xFFFFFFFF},
      {.name = "EECD", .offset = kEepromControl, .width = 4, .read_only = 0x08},
      {.name = "ICR", .offset = kInterruptCause, .width = 4, .read_clears = 0xFFFFFFFF},
      {.name = "IMS", .offset = kInterruptMask, .width = 4},
      {.name = "RCTL", .offset = kReceiveControl, .width = 4},
      {.name = "FCRTH", .offset = kHighWater, .width = 4},
      {.name = "FCRTL", .offset = kLowWater, .width = 4},
      {.name = "RDBAL", .offset = 0x118, .width = 4},
      {.name = "RDBAH", .offset = 0x11C, .width = 4},
      {.name = "RDLEN", .offset = 0x120, .width = 4},
      {.name = "RDH", .offset = 0x128, .width = 4},
      {.name = "RDT", .offset = 0x130, .width = 4},
      {.name = "TCTL", .offset = kTransmitControl, .width = 4},
      {.name = "TDBAL", .offset = 0x608, .width = 4},
      {.name = "TDBAH", .offset = 0x60C, .width = 4},
      {.name = "TDLEN", .offset = 0x610, .width = 4},
      {.name = "TDH", .offset = 0x618, .width = 4},
      {.name = "TDT", .offset = 0x620, .width = 4},
      {.name = "PAP", .offset = kPauseTime, .width = 4},
      {.name = "XPCSS", .offset = kXpcsStatus, .width = 4, .read_only = 0xFFFFFFFF},
      {.name = "MDIO_CMD", .offset = kMdioCommand, .width = 4},
      {.name = "MDIO_DATA", .offset = kMdioData, .width = 4},
  };
  std::size_t n = 0;
  for (const Register& r : plain) table[n++] = r;
  for (std::uint32_t i = 0; i < 6; ++i) table[n++] = {.name = "RAR", .offset = kRar + 4 * i, .width = 4};
  for (std::uint32_t i = 0; i < 128; ++i) table[n++] = {.name = "MTA", .offset = kMta + 4 * i, .width = 4};
  for (std::uint32_t i = 0; i < 128; ++i) table[n++] = {.name = "VFTA", .offset = kVfta + 4 * i, .width = 4};
  for (std::uint32_t i = 0; i < kStatisticsWords; ++i) {
    table[n++] = {.name = "STAT",
                  .offset = kStatisticsFirst + 4 * i,
                  .width = 4,
                  .read_only = 0xFFFFFFFF,
                  .read_clears = 0xFFFFFFFF};
  }
  table[n++] = {.name = "MACLB", .offset = kMacLoopback, .width = 4};
  table[n++] = {.name = "RXPAGE", .offset = kReceivePage, .width = 4};
  table[n++] = {.name = "TXPAGE", .offset = kTransmitPage, .width = 4};
  for (std::uint32_t i = 0; i < kWindowWords; ++i)
    table[n++] = {.name = "RXPB", .offset = kReceiveWindow + 4 * i, .width = 4};
  for (std::uint32_t i = 0; i < kWindowWords; ++i)
    table[n++] = {.name = "TXPB", .offset = kTransmitWindow + 4 * i, .width = 4};
  return table;
}

constexpr auto kRegisters = MakeRegisters();

constexpr std::uint8_t kPma = 1, kPcs = 3, kPhyXs = 4;

}  // namespace

Xge10::Xge10(Clock& clock, std::uint16_t device_id, const Xge10Setup& setup)
    : registers(clock, kRegisterBytes, kRegisters),
      align_us(setup.align_us),
      reset_us(setup.reset_us),
      mdio_us(setup.mdio_us),
      device_id_(device_id),
      pcix_(setup.pcix),
      io_(setup.io) {
  eeprom_ = std::make_unique<MicrowireEeprom>(setup.eeprom);
  eeprom_lines_ = std::make_unique<RegisterLines>(registers, *eeprom_, OneRegisterLineBits(kEepromControl));
  // The optics' vendor name rides in the PHY's own registers, read-only.
  phy_registers_.push_back({.device = kPma, .reg = 4, .value = 0x0001, .writable = 0});
  for (std::size_t i = 0; i < kOpticsVendorBytes; ++i) {
    const char c = i < setup.optics_vendor.size() ? setup.optics_vendor[i] : ' ';
    phy_registers_.push_back({.device = kPma,
                              .reg = static_cast<std::uint16_t>(kOpticsVendor + i),
                              .value = static_cast<std::uint8_t>(c),
                              .writable = 0});
  }
  phy_kind_ = Phy45Kind{.name = "optics",
                        .id = 0x7A1C0C00,
                        .devices = (1u << kPma) | (1u << kPcs) | (1u << kPhyXs),
                        .registers = phy_registers_};
  std::optional<Phy45Partner> partner;
  if (setup.plugged) partner = Phy45Partner{};
  phy_ = std::make_unique<Phy45>(clock, phy_kind_, phy_kind_.id, partner);
  mdio.Attach(0, *phy_);
  if (setup.flash) {
    flash_ = std::make_unique<ParallelPart>(CommonParallelPartRow(setup.flash->id, setup.flash->size));
    flash_->log.logging = false;
  }
  wire.peer = setup.wire;
  wire.loopback = [this] { return Loopback(); };
  wire.receive = [this](const WireFrame& frame) { Receive(frame); };
  // One queue each way in the legacy descriptor layout; both units run
  // whenever their rings are there.
  DmaRingFamily family;
  family.transmit = {{.base_low = 0x608, .base_high = 0x60C, .length = 0x610, .head = 0x618, .tail = 0x620}};
  family.receive = {{.base_low = 0x118, .base_high = 0x11C, .length = 0x120, .head = 0x128, .tail = 0x130}};
  family.receive_buffer_bytes = [](std::uint32_t) { return kReceiveBufferBytes; };
  family.transmitted = [this](std::uint32_t, std::span<const std::uint8_t> frame) {
    Count(kSentPackets);
    if (Loopback() != WireLoopback::kNone || LinkUp()) wire.Send(frame);
  };
  rings_ = std::make_unique<DmaRings>(registers, std::move(family));

  registers.OnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t) { OnControl(); });
  registers.OnRead(kControl, [this](RegisterFile& file, std::uint32_t) {
    if (resetting_ && reset_us && file.clock().Now() >= reset_at_ + *reset_us * kMicrosecond) {
      resetting_ = false;
      file.ClearBits(kControl, kReset);
    }
  });
  registers.OnWrite(kControl1, [this](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    if ((written & kReload) != 0) ReloadRar0();
    file.ClearBits(kControl1, kReload);
  });
  registers.OnRead(kStatus, [this](RegisterFile& file, std::uint32_t) {
    file.Set(kStatus, (pcix_ ? kPciXBus : 0u) | (LinkUp() ? kLinkUp : 0u));
  });
  registers.OnRead(kXpcsStatus,
                   [this](RegisterFile& file, std::uint32_t) { file.Set(kXpcsStatus, Aligned() ? kAligned : 0u); });
  registers.OnWrite(kMdioCommand, [this](RegisterFile&, std::uint32_t, std::uint64_t) { OnMdio(); });
  registers.OnRead(kMdioCommand, [this](RegisterFile& file, std::uint32_t) {
    if (mdio_us && file.clock().Now() >= mdio_at_ + *mdio_us * kMicrosecond) file.ClearBits(kMdioCommand, kMdioBusy);
  });
  for (const std::uint32_t window : {kReceiveWindow, kTransmitWindow}) {
    for (std::uint32_t offset = window; offset < window + kWindowBytes; offset += 4) {
      registers.OnRead(offset, [this](RegisterFile& file, std::uint32_t at) {
        std::uint32_t value = 0;
        if (const std::uint8_t* word = PacketBufferWord(at)) std::memcpy(&value, word, 4);
        file.Set(at, value);
      });
      registers.OnWrite(offset, [this](RegisterFile& file, std::uint32_t at, std::uint64_t) {
        const auto value = static_cast<std::uint32_t>(file.Value(at));
        if (std::uint8_t* word = PacketBufferWord(at)) std::memcpy(word, &value, 4);
      });
    }
  }
  ReloadRar0();
}

Xge10::~Xge10() = default;

void Xge10::Attach(PciFunction& function, std::uint8_t revision) {
  memory_ = function.bus_memory;
  rings_->memory = memory_;
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.Set(0x2C, 0x7A1C, 2);
  function.Set(0x2E, 0x0001, 2);
  function.Set(kPciInterruptPin, 1, 1);
  function.Set(kConfigDword39, 0x00000000, 4);
  function.SetMasks(kConfigDword39, 4, 0x00FF0000);
  function.DeclareBar(0, BarKind::kMemory32, kRegisterBytes, false, registers.Access());
  if (flash_)
    function.DeclareBar(1, BarKind::kMemory32, flash_->MirroredWindowBytes(), false, flash_->MirroredWindow());
  if (io_) function.DeclareBar(2, BarKind::kIo, kPortBytes, false, registers.PortPair(port_offset));
}

void Xge10::Reset() {
  registers.Reset();
  resetting_ = link_resetting_ = false;
  port_offset = 0;
  rings_->Reset();
  ReloadRar0();
}

void Xge10::SetLogging(bool on) {
  registers.log.logging = on;
  phy_->SetLogging(on);
  eeprom_->log.logging = on;
  wire.sent.logging = on;
}

bool Xge10::LinkUp() const { return phy_->Link().up; }

bool Xge10::Aligned() const {
  if (!LinkUp()) return false;
  if (!link_resetting_) return true;
  return align_us && registers.clock().Now() >= link_reset_at_ + *align_us * kMicrosecond;
}

WireLoopback Xge10::Loopback() const {
  if ((registers.Value(kControl) & kLoopback) != 0 && (registers.Value(kMacLoopback) & kMacLoopbackBit) != 0) {
    return WireLoopback::kMac;
  }
  if (phy_->InLoopback()) return WireLoopback::kPhy;
  return WireLoopback::kNone;
}

void Xge10::OnControl() {
  const std::uint64_t now = registers.clock().Now();
  const std::uint64_t value = registers.Value(kControl);
  if ((value & kReset) != 0 && !resetting_) {
    // A global reset: the MAC's registers back to their defaults, the
    // control keeping what was written, RAR 0 from the EEPROM again.
    ++resets;
    const std::uint32_t pair = port_offset;
    registers.Reset();
    registers.Set(kControl, value);
    port_offset = pair;
    rings_->Reset();
    ReloadRar0();
    resetting_ = true;
    reset_at_ = now;
    link_resetting_ = true;
    link_reset_at_ = now;
  }
  if ((value & kLinkReset) != 0) {
    ++link_resets;
    registers.ClearBits(kControl, kLinkReset);
    link_resetting_ = true;
    link_reset_at_ = now;
  }
}

void Xge10::OnMdio() {
  const auto command = static_cast<std::uint32_t>(registers.Value(kMdioCommand));
  if ((command & kMdioBusy) == 0) return;
  const auto reg = static_cast<std::uint16_t>(command & 0xFFFF);
  const auto device = static_cast<std::uint8_t>((command >> 16) & 0x1F);
  const auto address = static_cast<std::uint8_t>((command >> 21) & 0x1F);
  if ((command & kMdioRead) != 0) {
    const std::uint16_t data = mdio.Read45(address, device).value_or(0xFFFF);
    registers.Set(kMdioData, (registers.Value(kMdioData) & 0xFFFF) | std::uint64_t{data} << 16);
  } else if ((command & kMdioWrite) != 0) {
    mdio.Write45(address, device, static_cast<std::uint16_t>(registers.Value(kMdioData)));
  } else {
    mdio.Address45(address, device, reg);
  }
  mdio_at_ = registers.clock().Now();
  if (mdio_us == std::uint64_t{0}) registers.ClearBits(kMdioCommand, kMdioBusy);
}

void Xge10::ReloadRar0() {
  const auto& words = eeprom_->words();
  auto word = [&](std::size_t i) -> std::uint32_t { return i < words.size() ? words[i] : 0xFFFF; };
  registers.Set(kRar, word(0) | word(1) << 16);
  registers.Set(kRar + 4, word(2) | 0x80000000u);
}

// The packet buffer's word behind a window register; a page past its part
// reaches nothing.
std::uint8_t* Xge10::PacketBufferWord(std::uint32_t offset) {
  const bool transmit = offset >= kTransmitWindow;
  const std::uint32_t window = transmit ? kTransmitWindow : kReceiveWindow;
  const std::uint32_t part = transmit ? kPacketBufferBytes - kTransmitPart : kTransmitPart;
  const auto page = static_cast<std::uint32_t>(registers.Value(transmit ? kTransmitPage : kReceivePage)) & ~0xFFFu;
  const std::uint64_t at = std::uint64_t{page} + (offset - window);
  if (at + 4 > part) return nullptr;
  return packet_buffer.data() + (transmit ? kTransmitPart : 0) + at;
}

// A 64-bit counter whose halves clear when read.
void Xge10::Count(std::uint32_t offset) {
  const std::uint64_t low = registers.Value(offset) + 1;
  registers.Set(offset, low & 0xFFFFFFFF);
  if (low > 0xFFFFFFFF && offset != kCrcErrors) registers.Set(offset + 4, registers.Value(offset + 4) + 1);
}

void Xge10::Receive(const WireFrame& frame) {
  if (frame.crc_error) {
    Count(kCrcErrors);
    return;
  }
  if (rings_->Receive(frame.bytes)) Count(kReceivedPackets);
}

}  // namespace sim
