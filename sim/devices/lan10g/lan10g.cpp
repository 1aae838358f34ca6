#include "sim/devices/lan10g/lan10g.h"

#include <bit>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"
#include "sim/devices/lan10g/lan10g_internal.h"
#include "sim/devices/lan10g/lan10g_vf.h"
#include "sim/machine.h"

namespace sim {

using namespace lan10g;

const std::array<Lan10gPersonalityName, 4> kLan10gPersonalityNames = {{
    {"dorran", Lan10gPersonality::kDorran},
    {"velnik", Lan10gPersonality::kVelnik},
    {"tessal", Lan10gPersonality::kTessal},
    {"orvik", Lan10gPersonality::kOrvik},
}};

namespace {

// What a generation has, as software finds it.
struct Generation {
  Lan10gPersonality personality;
  std::uint8_t first_type;  // the type digits of its device IDs (the function's and its VFs')
  std::uint8_t last_type;
  std::uint64_t window_bytes;
  std::uint32_t transmit_queues;
  std::uint32_t receive_queues;
  std::uint32_t receive_addresses;
  std::uint32_t buffer_kb;         // the receive packet buffer, all in class 0 out of reset
  std::uint16_t msix_vectors;      // table size + 1
  std::uint16_t pcie_link_status;  // speed code in bits 0-3, width in 4-9
};

constexpr Generation kGenerations[] = {
    {.personality = Lan10gPersonality::kDorran,
     .first_type = 1,
     .last_type = 1,
     .window_bytes = Lan10g::kWindowBytes,
     .transmit_queues = 32,
     .receive_queues = 64,
     .receive_addresses = 16,
     .buffer_kb = 512,
     .msix_vectors = 19,
     .pcie_link_status = 0x0081},
    {.personality = Lan10gPersonality::kVelnik,
     .first_type = 2,
     .last_type = 3,
     .window_bytes = Lan10g::kWindowBytes,
     .transmit_queues = 128,
     .receive_queues = 128,
     .receive_addresses = 128,
     .buffer_kb = 512,
     .msix_vectors = 64,
     .pcie_link_status = 0x0082},
    {.personality = Lan10gPersonality::kTessal,
     .first_type = 4,
     .last_type = 5,
     .window_bytes = Lan10g::kWindowBytes,
     .transmit_queues = 128,
     .receive_queues = 128,
     .receive_addresses = 128,
     .buffer_kb = 384,
     .msix_vectors = 64,
     .pcie_link_status = 0x0082},
    {.personality = Lan10gPersonality::kOrvik,
     .first_type = 6,
     .last_type = 7,
     .window_bytes = Lan10g::kOrvikWindowBytes,
     .transmit_queues = 128,
     .receive_queues = 128,
     .receive_addresses = 128,
     .buffer_kb = 384,
     .msix_vectors = 64,
     .pcie_link_status = 0x0043},
};

const Generation& GenerationOf(Lan10gPersonality personality) {
  for (const Generation& generation : kGenerations) {
    if (generation.personality == personality) return generation;
  }
  return kGenerations[1];
}

constexpr std::uint64_t kAll = 0xFFFFFFFF;
constexpr std::uint32_t kTxBufferBytes = 0x28000;  // the transmit packet buffer, all in class 0 out of reset
constexpr std::uint32_t kStatusReset = kMasterEnabled;

void ReadOnly(std::vector<Register>& rows, const char* name, std::uint32_t offset, std::uint64_t reset = 0) {
  rows.push_back({.name = name, .offset = offset, .width = 4, .reset = reset, .read_only = kAll});
}

std::vector<Register> RowsOf(Lan10gPersonality personality, const std::vector<std::uint32_t>& counters,
                             const Lan10gTimings& timings) {
  const Generation& generation = GenerationOf(personality);
  const bool later = personality != Lan10gPersonality::kDorran;
  std::vector<Register> rows;
  // A link reset that never ends keeps its bit as written.
  const std::uint32_t link_reset = timings.link_reset_us ? kLinkReset : 0;
  rows.push_back({.name = "CTRL", .offset = kControl, .width = 4, .self_clearing = kDeviceReset | link_reset});
  ReadOnly(rows, "STATUS", kStatus, kStatusReset);
  AddPlainRow(rows, "CTRL_EXT", kExtendedControl);
  rows.push_back({.name = "ESDP", .offset = kPins, .width = 4, .read_only = kPinBusGrant});
  // Both outputs high out of reset: the lines let go.
  rows.push_back({.name = "I2CCTL",
                  .offset = kI2cControl,
                  .width = 4,
                  .reset = kI2cClockOut | kI2cDataOut,
                  .read_only = kI2cClockIn | kI2cDataIn});
  AddPlainRow(rows, "LEDCTL", kLedControl);
  rows.push_back({.name = "EICR", .offset = kInterruptCause, .width = 4, .read_clears = kAll});
  AddPlainRow(rows, "EIMS", kInterruptMaskSet);
  AddPlainRow(rows, "EIMC", kInterruptMaskClear);
  AddPlainRow(rows, "EIAC", kInterruptAutoClear);
  AddPlainRow(rows, "EIMC_EX", kInterruptClearMore);
  ReadOnly(rows, "MNG", kManageability);
  ReadOnly(rows, "SEMAPHORE_PROBE", kSemaphoreProbe);  // Apply's switch lets writes in
  if (personality == Lan10gPersonality::kOrvik) {
    ReadOnly(rows, "FLASH_PRESENT", kFlashPresentOrvik);
  } else if (later) {
    ReadOnly(rows, "FLASH_PRESENT", kFlashPresent);
  }
  // A queue enable that takes time (or never comes) is the device's to set.
  const std::uint64_t enable_waits = QueueEnableWaits(timings) ? kQueueEnable : 0;
  for (std::uint32_t q = 0; q < generation.transmit_queues; ++q) {
    rows.push_back({.name = "TXDCTL", .offset = TransmitQueueControl(q), .width = 4, .read_only = enable_waits});
    AddPlainRow(rows, "DCA_TXCTRL", TransmitOrdering(q));
  }
  for (std::uint32_t q = 0; q < generation.receive_queues; ++q) {
    rows.push_back({.name = "RXDCTL", .offset = ReceiveQueueControl(q), .width = 4, .read_only = enable_waits});
    // Dorran's first 16 queues come out of reset with relaxed ordering on.
    AddPlainRow(rows, "DCA_RXCTRL", ReceiveOrdering(q), !later && q < 16 ? kReceiveRelaxed : 0);
  }
  AddPlainRow(rows, "RXCTRL", kReceiveControl);
  AddPlainRow(rows, "RTRUP2TC", kUserPriorityMap);
  AddPlainRows(rows, "FCTTV", kFlowControlTimers, 4);
  // Dorran keeps its per-class thresholds 8 bytes apart.
  const std::uint32_t class_stride = later ? 4 : 8;
  AddPlainRows(rows, "FCRTL", kFlowControlLow, 8, class_stride);
  AddPlainRows(rows, "FCRTH", kFlowControlHigh, 8, class_stride);
  AddPlainRow(rows, "FCRTV", kFlowControlRefresh);
  AddPlainRow(rows, "RXPBSIZE", kReceiveBufferSize, std::uint64_t{generation.buffer_kb} << 10);
  AddPlainRows(rows, "RXPBSIZE", kReceiveBufferSize + 4, 7);
  AddPlainRow(rows, "FCCFG", kFlowControlConfig);
  if (later) {
    AddPlainRow(rows, "RTRPCS", kReceiveArbiter);
    AddPlainRow(rows, "RTTDCS_CLASS", kTransmitClassControl);
    AddPlainRow(rows, "RTTUP2TC", kTransmitPriorityMap);
  } else {
    AddPlainRow(rows, "DCB_DORRAN", kDcbControlDorran);
  }
  AddPlainRow(rows, "TXPBSIZE", kTxBufferSize, kTxBufferBytes);
  AddPlainRows(rows, "TXPBSIZE", kTxBufferSize + 4, 7);
  AddPlainRow(rows, "TXPBTHRESH", kTxBufferThreshold, (kTxBufferBytes >> 10) - 10);
  AddPlainRows(rows, "TXPBTHRESH", kTxBufferThreshold + 4, 7);
  AddPlainRow(rows, "RTTDQSEL", kTxQueueSelect);
  AddPlainRow(rows, "RTTBCNRC", kTxQueueRate);
  AddPlainRow(rows, "PCS1GLCTL", kPcsControl);
  ReadOnly(rows, "PCS1GLSTA", kPcsStatus);
  AddPlainRow(rows, "PCS1GANA", kPcsAdvertisement);
  ReadOnly(rows, "PCS1GANLP", kPcsPartnerAbility);
  AddPlainRow(rows, "HLREG0", kMacControl);
  AddPlainRow(rows, "MACC_LOOPBACK", kPhyLoopbackControl);
  AddPlainRow(rows, "MFLCN", kMacFlowControl);
  rows.push_back({.name = "AUTOC", .offset = kAutoneg, .width = 4, .self_clearing = kAutocRestart});
  ReadOnly(rows, "LINKS", kLinks);
  AddPlainRow(rows, "AUTOC2", kAutoneg2);
  ReadOnly(rows, "ANLP1", kPartnerAbility);
  ReadOnly(rows, "LINKS2", kLinks2);
  AddPlainRow(rows, "MSCA", kMdioCommand);
  rows.push_back({.name = "MSRWD", .offset = kMdioData, .width = 4, .read_only = kMdioReadData});
  AddPlainRow(rows, "FCTRL", kFilterControl);
  AddPlainRow(rows, "RXCSUM", kReceiveChecksum);
  ForEachRssRegister(Lan10gRssOf(personality),
                     [&rows](const char* name, std::uint32_t offset) { AddPlainRow(rows, name, offset); });
  AddPlainRow(rows, "MCSTCTRL", kMulticastControl);
  AddPlainRows(rows, "MTA", kMulticastTable, 128);
  AddPlainRows(rows, "VFTA", kVlanTable, 128);
  AddPlainRow(rows, "VLNCTRL", kVlanControl);
  AddPlainRow(rows, "MRQC", kMultipleQueueControl);
  for (std::uint32_t i = 0; i < generation.receive_addresses; ++i) {
    AddPlainRow(rows, "RAL", ReceiveAddress(i));
    AddPlainRow(rows, "RAH", ReceiveAddress(i) + 4);
  }
  AddPlainRow(rows, "SECRXCTRL", kSecurityControl);
  ReadOnly(rows, "SECRXSTAT", kSecurityStatus);
  rows.push_back({.name = "EEC",
                  .offset = kEepromControl,
                  .width = 4,
                  .read_only = kEepromPresent | kEeDataOut | kEeGrant | kEeAddress16 | kEeSize | kEeFlashUpdate |
                               kEeFlashUpdateAgain | kEeFlashUpdateDone});
  rows.push_back({.name = "EERD", .offset = kEepromRead, .width = 4, .read_only = 0xFFFF0000 | nvm_words::kDone});
  rows.push_back({.name = "EEWR",
                  .offset = kEepromWrite,
                  .width = 4,
                  .reset = nvm_words::kDone,
                  .read_only = nvm_words::kDone});
  rows.push_back({.name = "FLA", .offset = kFlashAccess, .width = 4, .read_only = FlaLines::ReadOnlyBits(kFlaLayout)});
  AddPlainRow(rows, "FLOP", kFlashOpcodes);
  AddPlainRow(rows, "SWSM", kSoftwareSemaphore);
  ReadOnly(rows, "FWSM", kFirmwareStatus);
  ReadOnly(rows, "FACTPS", kFunctionState);
  AddPlainRow(rows, "SW_FW_SYNC", kSwFwSync);
  AddPlainRow(rows, "GCR_EXT", kPcieControl);
  const std::uint32_t hardware_info = later ? kHardwareInfo : kDorranHardwareInfo;
  ReadOnly(rows, "HW_INFO_L", hardware_info);
  ReadOnly(rows, "HW_INFO_H", hardware_info + 4);
  AddPlainRows(rows, "FLEX_MNG", kHostRam, kHostRamBytes / 4);
  rows.push_back({.name = "HICR", .offset = kHostControl, .width = 4, .read_only = kHostEnabled | kHostStatusValid});
  if (later) {
    // The pool bits of the receive addresses, the unicast hash, the VLAN
    // pool filter and anti-spoofing.
    AddPlainRows(rows, "MPSAR", kPoolBits, 2 * generation.receive_addresses);
    AddPlainRow(rows, "PFVTCTL", kVirtualisationControl);
    AddPlainRows(rows, "UTA", kUnicastTable, 128);
    AddPlainRows(rows, "VLVF", kVlanPoolFilter, 64);
    AddPlainRows(rows, "VLVFB", kVlanPoolBits, 128);
    AddPlainRows(rows, "PFVFSPOOF", kAntiSpoofing, 8);
    AddPlainRows(rows, "PFVFRE", kPoolReceiveEnable, 2);
    AddPlainRows(rows, "PFVFTE", kPoolTransmitEnable, 2);
    AddPlainRows(rows, "PSRTYPE", kPoolReceiveType, 16);
  }
  if (later) AddLan10gVfRows(rows, personality);
  if (later) AddLan10gSecurityRows(rows);
  if (personality == Lan10gPersonality::kTessal || personality == Lan10gPersonality::kOrvik) {
    AddPlainRow(rows, "MACC", kMacControl2);
  }
  if (!later) {
    AddPlainRow(rows, "ATLASCTL", kAnalogDorran);
    for (std::uint32_t q = 0; q < 16; ++q) {
      AddPlainRow(rows, "DCA_TXCTRL", kDorranTransmitOrdering + 4 * q, kTransmitRelaxed);
    }
    AddPlainRows(rows, "VFTAVIND", kVlanPoolIndex, 4 * 128);
    AddPlainRow(rows, "RESET_OPTIONS", kResetOptions);
    AddPlainRow(rows, "PCIE_COMPLETION", kCompletionControl);
  }
  if (personality == Lan10gPersonality::kVelnik) AddPlainRow(rows, "CORECTL", kAnalog);
  if (personality == Lan10gPersonality::kVelnik) Lan10gFlowDirector::AddRows(rows);
  if (personality == Lan10gPersonality::kOrvik) {
    // DMA coalescing, and the FLSW registers (the engine fills them at each access).
    AddPlainRow(rows, "DMACR", kDmaCoalescing);
    AddPlainRow(rows, "DMCTH_EXT", kCoalescingControl2);
    AddPlainRows(rows, "DMCTH", kCoalescingThreshold, 8);
    AddPlainRow(rows, "FLSWCTL", kFlswControl);
    AddPlainRow(rows, "FLSWDATA", kFlswData);
    AddPlainRow(rows, "FLSWCNT", kFlswCount);
    rows.push_back({.name = "FWUPD", .offset = kFirmwareUpdate, .width = 4, .read_only = kUpdateDone | kUpdateFailed});
    AddPlainRow(rows, "PHY_FW_CTL", kPhyFirmwareControl);
  }
  AddLan10gRingRows(rows, personality, generation.transmit_queues, generation.receive_queues);
  AddLan10gBufferRows(rows, personality);
  AddLan10gTimeSyncRows(rows, personality);
  AddLan10gOffloadFilterRows(rows, personality);
  AddLan10gCounterRows(rows, counters);
  return rows;
}

// A personality's table, built once: a run makes the same model over and
// over, and building thousands of rows cost more than the rest of its set-up.
// The timings shape it only by whether a link reset ends and whether a
// queue's enable waits.
const std::vector<Register>& RowsFor(Lan10gPersonality personality, const Lan10gTimings& timings) {
  thread_local std::map<std::tuple<Lan10gPersonality, bool, bool>, std::vector<Register>> made;
  const std::tuple<Lan10gPersonality, bool, bool> key{personality, timings.link_reset_us.has_value(),
                                                      QueueEnableWaits(timings)};
  if (const auto found = made.find(key); found != made.end()) return found->second;
  return made.emplace(key, RowsOf(personality, Lan10gCountersOf(personality), timings)).first->second;
}

std::vector<RegisterChange> ChangesOf(Lan10gPersonality personality, const Lan10gTimings& timings) {
  std::vector<RegisterChange> changes;
  // A queue's enable reads set some time after software sets it.
  if (timings.queue_enable_us.value_or(0) != 0) {
    const Generation& generation = GenerationOf(personality);
    const auto enable = [&changes, &timings](std::uint32_t control) {
      changes.push_back({.trigger = control,
                         .trigger_bits = kQueueEnable,
                         .target = control,
                         .bits = kQueueEnable,
                         .set = true,
                         .after_us = *timings.queue_enable_us,
                         .cancelled_by_clear = true});
    };
    for (std::uint32_t q = 0; q < generation.transmit_queues; ++q) enable(TransmitQueueControl(q));
    for (std::uint32_t q = 0; q < generation.receive_queues; ++q) enable(ReceiveQueueControl(q));
  }
  if (timings.link_reset_us.value_or(0) != 0) {
    changes.push_back({.trigger = kControl,
                       .trigger_bits = kLinkReset,
                       .target = kControl,
                       .bits = kLinkReset,
                       .after_us = *timings.link_reset_us});
  }
  // Pending requests drain some reads after the master is disabled.
  if (timings.master_disable_reads) {
    changes.push_back({.trigger = kControl,
                       .trigger_bits = kMasterDisable,
                       .target = kStatus,
                       .bits = kMasterEnabled,
                       .after_reads = *timings.master_disable_reads});
  }
  // The security block empties some reads after its receive path is disabled.
  if (timings.security_ready_reads) {
    changes.push_back({.trigger = kSecurityControl,
                       .trigger_bits = kReceivePathDisable,
                       .target = kSecurityStatus,
                       .bits = kSecurityReady,
                       .set = true,
                       .after_reads = *timings.security_ready_reads});
  }
  return changes;
}

}  // namespace

Lan10gPersonality Lan10gPersonalityFor(std::uint16_t device_id) {
  if ((device_id & 0xF000) == 0x5000) {
    const auto type = static_cast<std::uint8_t>((device_id >> 8) & 0xF);
    for (const Generation& generation : kGenerations) {
      if (type >= generation.first_type && type <= generation.last_type) return generation.personality;
    }
  }
  return Lan10gPersonality::kVelnik;
}

Lan10g::Lan10g(Clock& clock, Lan10gPersonality which, const Lan10gTimings& timings)
    : registers(clock, GenerationOf(which).window_bytes, RowsFor(which, timings), ChangesOf(which, timings)),
      personality(which),
      msix_vectors(GenerationOf(which).msix_vectors),
      pcie_link_status(GenerationOf(which).pcie_link_status),
      clock_(clock),
      state_(std::make_unique<State>(clock, &flash_update_us, &flash_update_never)) {
  state_->counters = Lan10gCountersOf(which);
  // A device reset's bit 26 may still read set for some reads.
  registers.OnRead(kControl, [this](RegisterFile& file, std::uint32_t offset) {
    if (state_->reset_reads_left) file.SetBits(offset, kDeviceReset);
  });
  registers.OnReadDone(kControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    std::optional<std::uint32_t>& left = state_->reset_reads_left;
    if (!left || !reset_reads) return;  // none: for ever
    if (--*left > 0) return;
    file.ClearBits(offset, kDeviceReset);
    left.reset();
  });
  registers.OnWrite(kControl, [this](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    if ((written & kDeviceReset) != 0) return DeviceReset();
    if ((written & kLinkReset) != 0) RestartLink();
    // Mastering enabled again: requests may be pending once more.
    if ((file.Value(kControl) & kMasterDisable) == 0) file.SetBits(kStatus, kMasterEnabled);
  });
  // The mask: the set register sets the bits written, the clear register
  // clears them and reads 0.
  registers.OnWrite(kInterruptMaskSet, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    state_->interrupt_mask |= static_cast<std::uint32_t>(written);
    file.Set(offset, state_->interrupt_mask);
  });
  registers.OnWrite(kInterruptMaskClear, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    state_->interrupt_mask &= ~static_cast<std::uint32_t>(written);
    file.Set(kInterruptMaskSet, state_->interrupt_mask);
    file.Set(offset, 0);
  });
  registers.OnWrite(kSemaphoreProbe, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if (probe_writable) file.Set(offset, written);
  });
  // The path enabled again is no longer reported empty.
  registers.OnWrite(kSecurityControl, [](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    if ((file.Value(offset) & kReceivePathDisable) == 0) file.ClearBits(kSecurityStatus, kSecurityReady);
  });
  state_->semaphores.emplace(
      registers, std::vector<SemaphoreBit>{
                     {.offset = kSoftwareSemaphore, .bit = kSmbi, .taken_by_read = true, .left_set = &smbi_left_set},
                     {.offset = kSoftwareSemaphore, .bit = kSwesmbi, .refused = &swesmbi_refused},
                     {.offset = kSwFwSync, .bit = kRegsmp, .taken_by_read = true},
                     {.offset = kSwFwSync, .bit = kSwFwHardwareNvm, .held_set = &nvm_hardware_busy},
                 });
  state_->swfw_sync.emplace(clock_, registers,
                            SwFwSyncRegisters{.sync = kSwFwSync,
                                              .semaphore = kSoftwareSemaphore,
                                              .semaphore_bit = kSwesmbi,
                                              .resources = kSwFwResources,
                                              .firmware_shift = kSwFwFirmwareShift});
  state_->host_interface.emplace(clock_, registers, kHostInterface, firmware, host_commands);
  AddNvm();
  AddFlash();
  AddMdio();
  AddI2c();
  AddAnalog();
  if (which == Lan10gPersonality::kVelnik) state_->flow_director = std::make_unique<Lan10gFlowDirector>(clock_, registers);
  AddLink();
  if (QueueEnableWaits(timings)) {
    // The bit is the device's to set; software's 0 stops the queue at once.
    for (std::uint32_t q = 0; q < transmit_queues() + receive_queues(); ++q) {
      const std::uint32_t control =
          q < transmit_queues() ? TransmitQueueControl(q) : ReceiveQueueControl(q - transmit_queues());
      registers.AlsoOnWrite(control, [](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
        if ((written & kQueueEnable) == 0) file.ClearBits(offset, kQueueEnable);
      });
    }
  }
  AddRings();
  AddTimeSync();
  AddBuffers();
  if (personality != Lan10gPersonality::kDorran) AddIpsec();
  AddVfView();
  LoadBootLink();
  ShowStraps();
}

Lan10g::~Lan10g() {
  if (state_->authenticator) state_->authenticator->Cancel();
  for (std::uint32_t n = 0; n < state_->vfs.size(); ++n) DetachVf(n);
}

std::uint64_t Lan10g::window_bytes() const { return GenerationOf(personality).window_bytes; }
std::uint32_t Lan10g::transmit_queues() const { return GenerationOf(personality).transmit_queues; }
std::uint32_t Lan10g::receive_queues() const { return GenerationOf(personality).receive_queues; }
std::uint32_t Lan10g::receive_addresses() const { return GenerationOf(personality).receive_addresses; }
std::span<const std::uint32_t> Lan10g::counters() const { return state_->counters; }

void Lan10g::SetCounter(std::uint32_t offset, std::uint32_t value) {
  for (const std::uint32_t counter : state_->counters) {
    if (counter == offset) return registers.Set(offset, value);
  }
}

std::array<std::uint8_t, 6> Lan10g::StationAddress() const {
  if (station_address) return *station_address;
  return {0x02, 0x7A, 0x1C, 0x10, static_cast<std::uint8_t>(location >> 8), static_cast<std::uint8_t>(location)};
}

std::uint64_t Lan10g::bar0_bytes() const {
  if (flash_bytes == 0 || personality == Lan10gPersonality::kDorran) return window_bytes();
  return std::bit_ceil(window_bytes() + flash_bytes);
}

PlainWindow* Lan10g::msix_table() { return state_->msix.get(); }
PlainWindow* Lan10g::flash_window() { return state_->flash.get(); }

void Lan10g::AttachBars(PciFunction& function) {
  if (flash_bytes != 0 && !state_->spi_flash) {
    state_->flash = std::make_unique<PlainWindow>(flash_bytes, 0xFF);  // erased
  }
  const std::optional<DeviceAccess> flash = FlashAccess();
  const bool dorran = personality == Lan10gPersonality::kDorran;
  if (memory_bar) {
    DeviceAccess window = registers.Access();
    // A later generation's flash answers past its registers.
    if (flash && !dorran) {
      const std::uint64_t registers_end = window_bytes();
      window.read = [flash = flash->read, registers_end, read = window.read](std::uint64_t offset,
                                                                             int width) -> std::uint64_t {
        return offset >= registers_end ? flash(offset - registers_end, width) : read(offset, width);
      };
      window.write = [flash = flash->write, registers_end, write = window.write](std::uint64_t offset,
                                                                                 std::uint64_t value, int width) {
        if (offset >= registers_end) return flash(offset - registers_end, value, width);
        write(offset, value, width);
      };
      window.peek = nullptr;
    }
    function.DeclareBar(0, BarKind::kMemory32, bar0_bytes(), false, std::move(window));
  }
  if (flash && dorran) function.DeclareBar(1, BarKind::kMemory32, flash_bytes, false, *flash);
  if (io_bar) function.DeclareBar(2, BarKind::kIo, kPortBytes, false, registers.PortPair(port_address));
  if (msix_bar) {
    state_->msix = std::make_unique<PlainWindow>(kMsixBytes);
    function.DeclareBar(3, BarKind::kMemory32, kMsixBytes, false, state_->msix->Access());
  }
}

void Lan10g::Attach(PciFunction& function, std::uint8_t revision) {
  state_->function = &function;
  state_->revision = revision;
  state_->rings->memory = function.bus_memory;
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.Set(kPciInterruptPin, 1, 1);
  AttachBars(function);
  // MSI-X: the table size, and the table and its pending bits in BAR 3.
  const std::uint32_t msix = personality == Lan10gPersonality::kDorran ? kDorranMsixCapability : kMsixCapability;
  function.AddCapability(msix, kPciCapabilityMsiX, {0, 0, 0x03, 0, 0, 0, 0x03, 0x20, 0, 0});
  function.AddPciExpress(kExpressCapability, PciExpress{});
  if (state_->sriov_settings) AttachSriov(function);
  if (personality == Lan10gPersonality::kTessal || personality == Lan10gPersonality::kOrvik) {
    config_window.Attach(function, registers);
  }
  // The LAN function follows the function's number.
  ShowStraps();
  Apply();
}

void Lan10g::Placed(Machine& machine) {
  for (const auto& [key, other] : machine.pci().functions) {
    if (key != location && (key >> 3) == (location >> 3)) {
      state_->function->Set(kPciHeaderType, kPciMultiFunction, 1);
      // The higher function of a pair that shares its I2C bus drives the lower one's.
      auto* owner = machine.adapter<Lan10g>(key);
      if (shared_i2c && owner != nullptr && owner->shared_i2c && key < location) ShareI2c(*owner);
    }
  }
  PlaceSriov(machine);
}

void Lan10g::Reset() { DeviceReset(); }

void Lan10g::DeviceReset() {
  ++device_resets;
  registers.Reset();
  state_->swfw_sync->Reset();
  state_->i2c_lines->Reset();
  state_->host_interface->Reset();
  if (state_->flow_director) state_->flow_director->Reset();
  state_->rings->Reset();
  ResetNvm();
  ResetMdio();
  state_->reset_reads_left.reset();
  state_->interrupt_mask = 0;
  if (!reset_reads || *reset_reads > 0) state_->reset_reads_left = reset_reads.value_or(0);
  state_->bus_grant_reads.reset();
  PinsWritten();
  LoadBootLink();
  state_->restarted_at = clock_.Now();  // the link negotiates again
  ShowStraps();
}

// What the device loads at each reset: its function, its address and the
// switches.
void Lan10g::ShowStraps() {
  const std::array<std::uint8_t, 6> address = StationAddress();
  registers.Set(kReceiveAddress, address[0] | address[1] << 8 | address[2] << 16 | std::uint32_t{address[3]} << 24);
  registers.Set(kReceiveAddress + 4, kAddressValid | address[4] | address[5] << 8);
  Apply();
}

void Lan10g::Apply() {
  const std::uint32_t function = location & 0x3;
  const std::uint32_t lan_id = (lan_swap ? function ^ 1 : function) << 2;
  constexpr std::uint32_t kStatusOverheated = 0x100000;  // STATUS bit 20
  constexpr std::uint32_t kSensorTripped = 0x1;          // 0x10148 bit 0
  registers.Set(kStatus, (static_cast<std::uint32_t>(registers.Value(kStatus)) & ~(kLanId | kStatusOverheated)) |
                             lan_id | (status_overheated ? kStatusOverheated : 0));
  ShowLink();
  ShowEepromControl();
  registers.Set(kFunctionState, lan_swap ? kLanSwap : 0);
  registers.Set(kFirmwareStatus, firmware_status | (sensor_tripped ? kSensorTripped : 0));
  registers.Set(kManageability, manageability ? 1 : 0);
  ShowFlashSize();
  if (state_->semaphores) state_->semaphores->Apply();
  if (state_->swfw_sync) state_->swfw_sync->Apply(firmware);
  if (state_->host_interface) state_->host_interface->Apply();
  if (state_->function == nullptr) return;
  PciFunction& f = *state_->function;
  const std::uint32_t msix = personality == Lan10gPersonality::kDorran ? kDorranMsixCapability : kMsixCapability;
  f.Set(msix + 2, (msix_vectors - 1u) & 0x7FF, 2);
  f.Set(kExpressCapability + 0x12, pcie_link_status, 2);
  const std::uint32_t device_status = f.Get(kExpressCapability + 0x0A, 2) & ~0x20u;
  f.Set(kExpressCapability + 0x0A, device_status | (transactions_pending ? 0x20u : 0), 2);
  const std::uint32_t control2 = f.Get(kExpressCapability + 0x28, 2) & ~0xFu;
  f.Set(kExpressCapability + 0x28, control2 | (completion_timeout_range & 0xFu), 2);
}

void Lan10g::SetLogging(bool on) {
  registers.log.logging = on;
  state_->semaphores->log.logging = on;
  state_->swfw_sync->log.logging = on;
  mdio_frames.logging = on;
  if (state_->phy) state_->phy->SetLogging(on);
  state_->i2c_lines->transfers.logging = on;
  host_commands.logging = on;
  analog_writes.logging = on;
  wire.sent.logging = on;
  if (state_->bypass) state_->bypass->commands.logging = on;
  if (mailbox) mailbox->SetLogging(on);
}

const EventLog<SemaphoreEvent>& Lan10g::semaphore_log() const { return state_->semaphores->log; }
SwFwSync& Lan10g::swfw_sync() { return *state_->swfw_sync; }
Lan10gFlowDirector* Lan10g::flow_director() { return state_->flow_director.get(); }

}  // namespace sim
