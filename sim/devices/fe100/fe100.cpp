#include "sim/devices/fe100/fe100.h"

#include <algorithm>
#include <cstring>

#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/fe100/fe100_phy_kinds.h"
#include "sim/devices/flash_parts/parallel_part.h"
#include "sim/hardware/memory.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"

namespace sim {

using namespace fe100;

namespace {

constexpr std::uint32_t kMdiReady = 0x10000000;
constexpr std::uint32_t kLinkChanged = 0x80000000;
constexpr std::uint8_t kPhyResetLine = 0x08;  // general control
constexpr std::uint32_t kExpansionRom = 0x30;
constexpr std::uint32_t kFlashBar = 0x18;              // BAR 2
constexpr std::uint32_t kRomAddressBits = 0xFFF00001;  // 1 MB, and the enable bit

// Events, as the event byte shows them.
constexpr std::uint8_t kEventCx = 0x80, kEventFr = 0x40, kEventCna = 0x20, kEventRnr = 0x10;

// clang-format off
constexpr Register kCsr[] = {
    {.name = "STATUS", .offset = kStatus, .width = 1, .read_only = 0xFF},
    {.name = "EVENTS", .offset = kEvents, .width = 1, .write_one_clears = 0xFF},
    {.name = "COMMAND", .offset = kCommand, .width = 1},
    {.name = "MASK", .offset = kMask, .width = 1},
    {.name = "POINTER", .offset = kPointer, .width = 4},
    {.name = "PORT", .offset = kPort, .width = 4},
    {.name = "FLASH", .offset = kFlashControl, .width = 1},
    {.name = "EEPROM", .offset = kEepromControl, .width = 1, .read_only = 0x08},
    {.name = "MDI", .offset = kMdi, .width = 4},
    {.name = "LINK", .offset = kLinkEvent, .width = 4, .read_only = 0x7FFFFFFF, .write_one_clears = kLinkChanged},
    {.name = "GCTL", .offset = kGeneralControl, .width = 1},
    {.name = "GSTAT", .offset = kGeneralStatus, .width = 1, .read_only = 0xFF},
};
// clang-format on

// A runaway list (links in a circle with no suspend or end bit) stops
// being followed after this many blocks; the unit stays active.
constexpr std::uint32_t kMostCbsPerCommand = 4096;

std::uint16_t Word(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t Dword(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(Word(bytes)) | static_cast<std::uint32_t>(Word(bytes + 2)) << 16;
}
void PutWord(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

Fe100::Fe100(Clock& clock, std::uint16_t device_id, const Fe100Setup& setup)
    : registers(clock, kMemoryBarBytes, kCsr),
      faults(setup.faults),
      device_id_(device_id),
      fiber_(setup.fiber),
      phy_address_(setup.phy_address),
      command_us_(setup.command_us),
      mdi_us_(setup.mdi_us) {
  eeprom_ = std::make_unique<MicrowireEeprom>(setup.eeprom);
  eeprom_lines_ = std::make_unique<RegisterLines>(registers, *eeprom_, OneRegisterLineBits(kEepromControl));
  phy_ = std::make_unique<Phy>(clock, setup.phy_kind ? *setup.phy_kind : fe100_phy::kStandard, setup.phy_id,
                               setup.partner);
  mdio.Attach(phy_address_, *phy_);
  if (setup.flash) {
    flash_ = std::make_unique<ParallelPart>(CommonParallelPartRow(setup.flash->id, setup.flash->size));
    flash_->log.logging = false;
    expansion_rom_ = setup.flash->expansion_rom;
  }
  wire.peer = setup.wire;
  wire.loopback = [this] { return Loopback(); };
  wire.receive = [this](const WireFrame& frame) { Receive(frame); };

  registers.OnWrite(kCommand, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    const auto command = static_cast<std::uint8_t>(file.Value(kCommand));
    accepted_at_ = file.clock().Now();
    OnCommand(command);
    if (command_us_ == std::uint64_t{0}) file.Set(kCommand, 0);
  });
  registers.OnRead(kCommand, [this](RegisterFile& file, std::uint32_t) {
    if (command_us_ && file.clock().Now() >= accepted_at_ + *command_us_ * kMicrosecond) file.Set(kCommand, 0);
  });
  registers.OnWrite(kMdi, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    OnMdi(static_cast<std::uint32_t>(file.Value(kMdi)));
  });
  registers.OnRead(kMdi, [this](RegisterFile& file, std::uint32_t) {
    if (mdi_us_ && file.clock().Now() >= mdi_at_ + *mdi_us_ * kMicrosecond) file.SetBits(kMdi, kMdiReady);
  });
  registers.OnWrite(kPort, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    OnPort(static_cast<std::uint32_t>(file.Value(kPort)));
  });
  registers.OnWrite(kGeneralControl, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    phy_->SetResetLine((file.Value(kGeneralControl) & kPhyResetLine) != 0);
  });
  registers.OnRead(kLinkEvent, [this](RegisterFile& file, std::uint32_t) {
    const bool up = LinkUp();
    if (up != link_seen_) file.SetBits(kLinkEvent, kLinkChanged);
    link_seen_ = up;
  });
}

Fe100::~Fe100() = default;

void Fe100::Attach(PciFunction& function, std::uint8_t revision) {
  memory_ = function.bus_memory;
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.Set(0x2C, 0x7A1C, 2);
  function.Set(0x2E, fiber_ ? kFiberSubsystem : kCopperSubsystem, 2);
  function.Set(kPciInterruptPin, 1, 1);
  function.DeclareBar(0, BarKind::kMemory32, kMemoryBarBytes, false, registers.Access());
  DeviceAccess ports = registers.Access();
  function.DeclareBar(1, BarKind::kIo, kCsrBytes, false, std::move(ports));
  if (flash_)
    function.DeclareBar(2, BarKind::kMemory32, flash_->MirroredWindowBytes(), false, flash_->MirroredWindow());
  if (expansion_rom_) {
    // Firmware leaves the ROM BAR at the flash BAR's address, disabled,
    // until software writes it.
    function.SetMasks(kExpansionRom, 4, kRomAddressBits);
    function.on_read = [this, &function](std::uint32_t offset, int width) -> std::optional<std::uint32_t> {
      if (rom_written_ || offset < kExpansionRom || offset >= kExpansionRom + 4) return std::nullopt;
      const std::uint32_t value = function.Dword(kFlashBar) & 0xFFFFFFF0u;
      return static_cast<std::uint32_t>((value >> (8 * (offset - kExpansionRom))) & WidthMask(width));
    };
    function.on_write = [this](PciFunction&, std::uint32_t offset, std::uint32_t, int) {
      if (offset >= kExpansionRom && offset < kExpansionRom + 4) rom_written_ = true;
    };
  }
  link_seen_ = LinkUp();
}

void Fe100::Placed(Machine& machine) {
  if (machine.dma.live() != 0) return;
  machine.dma.window_base = kDmaWindowBase;
  machine.dma.window_size = kDmaWindowSize;
}

void Fe100::Reset() {
  registers.Reset();
  OnPort(0);
}

void Fe100::SetLogging(bool on) {
  registers.log.logging = on;
  phy_->SetLogging(on);
  eeprom_->log.logging = on;
  wire.sent.logging = on;
  cbs_run_.logging = on;
}

bool Fe100::LinkUp() const { return phy_->Link().up; }

WireLoopback Fe100::Loopback() const {
  if ((map_[10] & 0xC0) == 0x40) return WireLoopback::kMac;
  if (phy_->InLoopback()) return WireLoopback::kPhy;
  return WireLoopback::kNone;
}

bool Fe100::Dma(std::uint64_t address, void* bytes, std::size_t size) const {
  return DmaRead(memory_, address, bytes, size);
}
bool Fe100::DmaOut(std::uint64_t address, const void* bytes, std::size_t size) const {
  return DmaWrite(memory_, address, bytes, size);
}

void Fe100::SetCu(std::uint8_t status) {
  registers.Set(kStatus, (registers.Value(kStatus) & ~std::uint64_t{kCuMask}) | status);
}
void Fe100::SetRu(std::uint8_t status) {
  registers.Set(kStatus, (registers.Value(kStatus) & ~std::uint64_t{kRuMask}) | status);
}
void Fe100::Event(std::uint8_t bits) { registers.SetBits(kEvents, bits); }

void Fe100::OnPort(std::uint32_t value) {
  switch (value & 0xF) {
    case 0:  // software reset: both units idle, the bases and the dump address gone, interrupts unmasked
      cu_base_ = ru_base_ = dump_address_ = 0;
      registers.Set(kPointer, 0);
      registers.Set(kCommand, 0);
      registers.Set(kEvents, 0);
      registers.Set(kMask, 0);
      SetCu(kCuIdle);
      SetRu(kRuIdle);
      return;
    case 2:  // selective reset of the two units
      SetCu(kCuIdle);
      SetRu(kRuIdle);
      return;
    default:
      return;
  }
}

void Fe100::OnMdi(std::uint32_t value) {
  const auto opcode = (value >> 26) & 3;
  const auto address = static_cast<std::uint8_t>((value >> 21) & 0x1F);
  const auto reg = static_cast<std::uint8_t>((value >> 16) & 0x1F);
  std::uint32_t data = value & 0xFFFF;
  if (opcode == 1) {
    mdio.Write(address, reg, static_cast<std::uint16_t>(data));
  } else if (opcode == 2) {
    data = mdio.Read(address, reg).value_or(0xFFFF);
  }
  mdi_at_ = registers.clock().Now();
  registers.Set(kMdi, (value & ~std::uint32_t{kMdiReady | 0xFFFF}) | data);
  if (mdi_us_ == std::uint64_t{0}) registers.SetBits(kMdi, kMdiReady);
}

void Fe100::OnCommand(std::uint8_t command) {
  const auto pointer = static_cast<std::uint32_t>(registers.Value(kPointer));
  switch (command) {
    case kRuStart:
      ru_at_ = ru_base_ + pointer;
      SetRu(kRuReady);
      return;
    case kRuAbort:
      SetRu(kRuIdle);
      return;
    case kLoadRuBase:
      ru_base_ = pointer;
      return;
    case kCuStart:
      RunCu(cu_base_ + pointer);
      return;
    case kCuResume: {
      if (cu_status() != kCuSuspended) return;
      std::uint8_t header[8];
      if (!Dma(cu_at_, header, sizeof header)) {
        SetCu(kCuIdle);
        return;
      }
      RunCu(cu_base_ + Dword(header + 4));
      return;
    }
    case kLoadDumpAddress:
      dump_address_ = pointer;
      return;
    case kLoadCuBase:
      cu_base_ = pointer;
      return;
    case kDumpReset:
      Dump();
      return;
    default:
      return;
  }
}

void Fe100::RunCu(std::uint32_t address) {
  SetCu(kCuActive);
  for (std::uint32_t n = 0; n < kMostCbsPerCommand; ++n) {
    std::uint16_t command = 0;
    std::uint32_t link = 0;
    if (!RunCb(address, command, link)) {
      SetCu(kCuIdle);
      return;
    }
    if ((command & 0x2000) != 0) Event(kEventCx);
    if ((command & kEndOfList) != 0) {
      SetCu(kCuIdle);
      Event(kEventCna);
      return;
    }
    if ((command & kSuspend) != 0) {
      cu_at_ = address;
      SetCu(kCuSuspended);
      Event(kEventCna);
      return;
    }
    address = cu_base_ + link;
  }
  cu_at_ = address;
}

bool Fe100::RunCb(std::uint32_t address, std::uint16_t& command, std::uint32_t& link) {
  std::uint8_t header[16];
  if (!Dma(address, header, sizeof header)) return false;
  command = Word(header + 2);
  link = Dword(header + 4);
  cbs_run_.push_back({address, command});
  switch (command & 7) {
    case 1:
      Dma(address + 8, station_.data(), station_.size());
      break;
    case 2:
      Dma(address + 8, map_.data(), map_.size());
      break;
    case 4: {
      // The frame is inside the block; a count past its room stops there.
      const std::uint32_t count = std::min<std::uint32_t>(Word(header + 12) & 0x3FFF, kCbBytes - 16);
      std::vector<std::uint8_t> frame(count);
      Dma(address + 16, frame.data(), frame.size());
      ++counters[kTxGood];
      if (Loopback() != WireLoopback::kNone || LinkUp()) wire.Send(frame);
      break;
    }
    default:
      break;  // no operation, and the commands this model keeps no state for
  }
  std::uint8_t status[2];
  PutWord(status, static_cast<std::uint16_t>(kComplete | kOk));
  return DmaOut(address, status, sizeof status);
}

void Fe100::Dump() {
  if (faults.lost_dump) return;
  std::uint8_t area[4 * kDumpCounters + 4] = {};
  for (std::size_t i = 0; i < kDumpCounters; ++i) std::memcpy(area + 4 * i, &counters[i], 4);
  const std::uint32_t done = kDumpDone;
  std::memcpy(area + 4 * kDumpCounters, &done, 4);
  if (DmaOut(dump_address_, area, sizeof area)) counters.fill(0);
}

void Fe100::Receive(const WireFrame& frame) {
  if (ru_status() != kRuReady) {
    ++frames_dropped;
    if (ru_status() == kRuNoResources) ++counters[kRxResourceErrors];
    return;
  }
  if (frame.crc_error) {
    ++counters[kRxCrcErrors];
    return;
  }
  std::uint8_t header[16];
  if (!Dma(ru_at_, header, sizeof header)) {
    ++frames_dropped;
    SetRu(kRuNoResources);
    Event(kEventRnr);
    return;
  }
  const std::uint16_t command = Word(header + 2);
  const std::uint32_t link = Dword(header + 4);
  const std::uint32_t size = Word(header + 14) & 0x3FFF;
  const auto bytes = static_cast<std::uint32_t>(std::min<std::size_t>(frame.bytes.size(), size));
  DmaOut(ru_at_ + kRfdData, frame.bytes.data(), bytes);
  std::uint16_t count = static_cast<std::uint16_t>(bytes | kCountEof | kCountValid);
  if (faults.count_beyond_rfd) count = static_cast<std::uint16_t>(0x3FFF | kCountEof | kCountValid);
  if (faults.count_without_valid) count = static_cast<std::uint16_t>(count & ~kCountValid);
  PutWord(header + 12, count);
  PutWord(header, static_cast<std::uint16_t>(kComplete | kOk));
  DmaOut(ru_at_, header, 2);
  DmaOut(ru_at_ + 12, header + 12, 2);
  ++counters[kRxGood];
  Event(kEventFr);
  if ((command & kEndOfList) != 0) {
    SetRu(kRuNoResources);
    Event(kEventRnr);
    return;
  }
  ru_at_ = ru_base_ + link;
}

}  // namespace sim
