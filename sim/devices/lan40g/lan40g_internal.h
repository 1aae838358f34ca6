// The 40-gigabit controller model's own: the state Lan40g keeps behind its
// pointer, shared by the model's sources. Nothing outside this folder
// includes it; tests, fuzz targets and benchmarks reach the model through
// lan40g.h.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/admin_queue/admin_queue.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/plain_window.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/devices/lan40g/lan40g_firmware.h"
#include "sim/devices/lan40g/lan40g_pe.h"
#include "sim/hardware/pci.h"

namespace sim {

// The row of the PHY on the model's MDIO bus: a plain copper PHY that
// answers clause-45 frames too.
extern const PhyKind kLan40gPhyKind;
constexpr std::uint32_t kLan40gPhyId = 0x7A1C0D40;

// A plain 32-bit register row, and one that software cannot change.
inline void AddLan40gRow(std::vector<Register>& rows, const char* name, std::uint32_t offset,
                         std::uint64_t reset = 0) {
  rows.push_back({.name = name, .offset = offset, .width = 4, .reset = reset});
}
inline void AddLan40gReadOnlyRow(std::vector<Register>& rows, const char* name, std::uint32_t offset,
                                 std::uint64_t reset = 0) {
  rows.push_back({.name = name, .offset = offset, .width = 4, .reset = reset, .read_only = 0xFFFFFFFF});
}

// The rows of the MDIO ports, the shadow RAM and the resets.
void AddLan40gMdioRows(std::vector<Register>& rows);
void AddLan40gShadowRamRows(std::vector<Register>& rows);
void AddLan40gResetRows(std::vector<Register>& rows);
void AddLan40gFlashRows(std::vector<Register>& rows);
// The host memory cache's limits, object and segment-descriptor registers,
// and the statistics counters of every port.
void AddLan40gHmcRows(std::vector<Register>& rows);
void AddLan40gCounterRows(std::vector<Register>& rows);
void AddLan40gQueueRows(std::vector<Register>& rows);
void AddLan40gTimeSyncRows(std::vector<Register>& rows);
// The protocol engine's registers (a PE-enabled function's table only).
void AddLan40gPeRows(std::vector<Register>& rows);
// The registers of the register test the rows above do not hold.
void AddLan40gTestedRows(std::vector<Register>& rows);

// Its members are made, and go, in this order.
struct Lan40g::State {
  State(Clock& clock, RegisterFile& registers, Lan40gFirmwareSettings settings)
      : firmware(clock, std::move(settings)),
        primary(registers, lan40g::kPrimaryQueue),
        alternate(registers, lan40g::kAlternateQueue),
        link_changes(clock) {}

  PciFunction* function = nullptr;  // once attached
  Lan40gFirmware firmware;
  AdminQueue primary;
  AdminQueue alternate;
  std::vector<std::unique_ptr<AdminQueue>> vf_queues;  // VF n's at n, from Attach
  std::unique_ptr<Phy> phy;
  std::uint8_t phy_address = 0;
  // Per MDIO port, the command running and its completion.
  std::array<std::optional<std::uint32_t>, lan40g::kMdioPorts> mdio_running{};
  std::array<std::optional<Clock::EventId>, lan40g::kMdioPorts> mdio_events{};
  std::uint32_t mdio_commands = 0;  // started since the model was made
  std::optional<Clock::EventId> pf_reset_event;
  std::optional<Clock::EventId> reset_event;
  std::optional<Clock::EventId> shadow_event;  // a shadow-RAM access running
  std::unique_ptr<PlainWindow> msix;
  std::unique_ptr<SpiPart> flash;
  // 0xB6108's lines and erase (made after the part, gone before it), what
  // they read of the timings, and the byte engine's access under way.
  FlaSwitches fla_switches;
  std::unique_ptr<FlaLines> fla;
  struct EngineAccess {
    std::uint32_t control;
    std::uint32_t reads_left;
  };
  std::optional<EngineAccess> engine;
  // The host memory cache's segment table, by SD index: data high:low as
  // software last wrote them.
  std::map<std::uint32_t, std::uint64_t> segments;
  // The queue path: the ring engine, where each running queue's device
  // stands, the enables' pending status changes (transmit 2q, receive
  // 2q + 1), and the transmit queue whose frame is on the wire now.
  std::unique_ptr<DmaRings> rings;
  std::array<std::uint32_t, lan40g::kMostQueues> transmit_heads{};
  std::array<std::uint32_t, lan40g::kMostQueues> receive_heads{};
  std::vector<std::optional<Clock::EventId>> enable_events;
  std::optional<std::uint32_t> sending;
  // The registers the last Apply made stuck.
  std::set<std::uint32_t> stuck;
  std::unique_ptr<TimeSyncClock> time_sync;
  std::unique_ptr<Lan40gPe> pe;  // a PE-enabled function's
  // Last, so its pending changes go before anything they reach.
  LinkChangeSchedule link_changes;
};

}  // namespace sim
