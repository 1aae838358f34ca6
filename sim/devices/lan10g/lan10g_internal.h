// The 10-gigabit controller model's own: the state Lan10g keeps behind its
// pointer, shared by the model's sources. Nothing outside this folder
// includes it (the layering check holds every *_internal.h of a model to
// its folder); tests, fuzz targets and benchmarks reach the model through
// lan10g.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/host_interface/host_interface_agent.h"
#include "sim/devices/blocks/i2c/i2c_bit_bang.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/line_window.h"
#include "sim/devices/blocks/nvm_words.h"
#include "sim/devices/blocks/phy/phy45.h"
#include "sim/devices/blocks/rss/rss.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/blocks/semaphores.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/blocks/swfw_sync.h"
#include "sim/devices/blocks/time_sync/time_sync.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/devices/lan10g/lan10g_bypass_controller.h"
#include "sim/devices/lan10g/lan10g_flow_director.h"
#include "sim/hardware/pci.h"
#include "sim/hardware/sriov.h"

namespace sim {

// A plain 32-bit register row, and `count` such rows `stride` bytes apart:
// what most of the model's storage is.
inline void AddPlainRow(std::vector<Register>& rows, const char* name, std::uint32_t offset,
                        std::uint64_t reset = 0) {
  rows.push_back({.name = name, .offset = offset, .width = 4, .reset = reset});
}
inline void AddPlainRows(std::vector<Register>& rows, const char* name, std::uint32_t base, std::uint32_t count,
                         std::uint32_t stride = 4) {
  for (std::uint32_t i = 0; i < count; ++i) AddPlainRow(rows, name, base + stride * i);
}

// The virtual functions' registers in the PF's window (its VFs' views, the
// mailbox's PF side; lan10g_vf.cpp): rows a later generation's table gains.
void AddLan10gVfRows(std::vector<Register>& rows, Lan10gPersonality personality);
// The registers of their traffic and of their enabling (lan10g_vf_traffic.cpp).
void AddLan10gVfTrafficRows(std::vector<Register>& rows);

// The rings' registers of a generation with these queues (lan10g_rings.cpp).
void AddLan10gRingRows(std::vector<Register>& rows, Lan10gPersonality personality, std::uint32_t transmit_queues,
                       std::uint32_t receive_queues);
// Whether a queue's enable bit is the device's to set, some time after
// software's write or never.
inline bool QueueEnableWaits(const Lan10gTimings& timings) { return timings.queue_enable_us.value_or(1) != 0; }

// A generation's receive-side scaling: orvik's table is four times the others'.
constexpr RssFamily Lan10gRssOf(Lan10gPersonality personality) {
  return {.control = lan10g::kMultipleQueueControl,
          .mode_mask = lan10g::kRssModeMask,
          .mode = lan10g::kRssMode,
          .table = lan10g::kRedirectionTable,
          .table_registers = personality == Lan10gPersonality::kOrvik ? 128u : 32u,
          .upper_table = lan10g::kRedirectionTableUpper,
          .key = lan10g::kRssKey,
          .tcp_ipv4_type = 0x1,
          .ipv4_type = 0x2};
}
// The packet-buffer and secondary-buffer windows' registers and the
// interrupt throttles (lan10g_buffers.cpp).
void AddLan10gBufferRows(std::vector<Register>& rows, Lan10gPersonality personality);
// The IEEE 1588 clock's registers of a generation (lan10g_time_sync.cpp).
void AddLan10gTimeSyncRows(std::vector<Register>& rows, Lan10gPersonality personality);

// The offload filters' registers of a generation (lan10g_offload_filters.cpp):
// none on dorran.
void AddLan10gOffloadFilterRows(std::vector<Register>& rows, Lan10gPersonality personality);
// The security engines' registers (lan10g_ipsec.cpp), velnik on.
void AddLan10gSecurityRows(std::vector<Register>& rows);

// The rows of a generation's statistics registers (lan10g_counters.cpp).
void AddLan10gCounterRows(std::vector<Register>& rows, const std::vector<std::uint32_t>& counters);

// Its members are made, and go, in this order.
struct Lan10g::State {
  State(Clock& clock, const std::uint64_t* update_us, const bool* update_never)
      : shadow(clock,
               ShadowRamBits{.start = lan10g::kEeFlashUpdate,
                             .done = lan10g::kEeFlashUpdateDone,
                             .copied = lan10g::kEeFlashUpdateAgain},
               update_us, update_never),
        link_changes(clock) {}

  PciFunction* function = nullptr;  // once attached
  std::uint8_t revision = 0;
  std::vector<std::uint32_t> counters;  // the statistics registers, in the file's order
  std::optional<Semaphores> semaphores;  // SMBI and SWESMBI
  std::optional<SwFwSync> swfw_sync;     // 0x10160, guarded by SWESMBI
  std::unique_ptr<SpiEeprom> eeprom;
  std::optional<RegisterLines> lines;  // EEPROM control to the EEPROM, while granted
  int address_bits = 0;
  ShadowRam shadow;  // a flash NVM
  std::optional<NvmWordRegister> word_read;
  std::optional<NvmWordRegister> word_write;
  std::unique_ptr<FlswEngine> flsw;  // orvik with a flash
  std::uint32_t grant_reads = 0;     // reads of EEPROM control still to miss the grant
  // MDIO: the PHY, and the cycle running (its command as started).
  std::unique_ptr<Phy45> phy;
  std::uint8_t phy_address = 0;
  std::optional<std::uint32_t> mdio_command;
  std::optional<Clock::EventId> mdio_event;
  // The MAC's link: AUTOC and 0x42A8 as the last restart found them, and
  // when it was (none: long before the machine started).
  std::uint32_t link_autoc = 0;
  std::uint32_t link_autoc2 = 0;
  std::optional<std::uint64_t> restarted_at;
  bool link_shown = false;  // LINKS' link bit as last worked out: a change raises cause bit 20
  std::optional<std::uint32_t> reset_reads_left;  // device control reads still to see bit 26; none: cleared
  std::map<std::uint16_t, std::uint8_t> analog;  // by page << 8 | register; absent: 0
  I2cBus i2c;
  I2cBus* bus = &i2c;               // the other function's, when it is shared
  Lan10g* bus_peer = nullptr;       // the function sharing it
  std::optional<std::uint32_t> bus_grant_reads;  // pins reads still to miss the grant of a request
  std::unique_ptr<I2cBitBang> i2c_lines;  // on the pin register
  std::unique_ptr<SfpModule> sfp;
  std::unique_ptr<ThermalSensor> thermal;
  std::optional<HostInterfaceAgent> host_interface;
  std::unique_ptr<Lan10gFlowDirector> flow_director;  // velnik
  // The virtual functions: those attached and those the capability made,
  // by number, and the resets of each.
  std::array<Lan10gVf*, 64> vfs{};
  std::array<std::uint32_t, 64> vf_resets{};
  std::optional<SriovSettings> sriov_settings;
  std::unique_ptr<Sriov> sriov;
  std::array<Lan10gVf*, 64> sriov_vfs{};
  // The indirect window's words, by VF << 16 | register << 2; at bit 31 the data register's own.
  std::map<std::uint32_t, std::uint32_t> vf_indirect;
  std::unique_ptr<Lan10gBypassController> bypass;      // on the pins
  std::uint32_t interrupt_mask = 0;  // set by 0x880, cleared by 0x888
  std::unique_ptr<PlainWindow> msix;
  std::unique_ptr<PlainWindow> flash;
  std::unique_ptr<SpiPart> spi_flash;  // a part behind FLA and the window, in place of `flash`
  std::unique_ptr<FlaLines> fla;
  bool flsw_flash = false;  // `flsw` is orvik's NVM-type-0 flash, not the shadow RAM's bytes
  std::unique_ptr<FirmwareAuthenticator> authenticator;  // orvik's firmware-update agent
  std::optional<RegisterLines> bypass_lines;
  std::unique_ptr<DmaRings> rings;
  std::unique_ptr<TimeSyncClock> time_sync;  // velnik and later
  std::vector<std::uint8_t> untagged;  // the frame being received, its tag taken off
  std::vector<std::unique_ptr<LineWindow>> buffer_windows;
  std::vector<std::unique_ptr<LineWindow>> ipsec_windows;
  // Last, so its pending changes go before anything they reach.
  LinkChangeSchedule link_changes;
};

}  // namespace sim
