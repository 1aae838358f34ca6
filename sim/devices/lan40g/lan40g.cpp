#include "sim/devices/lan40g/lan40g.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "sim/devices/lan40g/lan40g_internal.h"
#include "sim/machine.h"

namespace sim {

using namespace lan40g;

const PhyKind kLan40gPhyKind = {.name = "lan40g", .clause45 = true};

namespace {

constexpr std::uint32_t kMsixCapability = 0x70;
constexpr std::uint32_t kExpressCapability = 0xA0;

void AddQueueRows(std::vector<Register>& rows, const AdminQueueRegisters& set, const char* name = "ADMIN_QUEUE") {
  for (const std::uint32_t offset : RegistersOf(set)) AddLan40gRow(rows, name, offset);
}

// A PE-enabled function's table adds the engine's rows, and its engine bit
// is set out of reset.
std::vector<Register> RowsOf(bool pe) {
  std::vector<Register> rows;
  AddQueueRows(rows, kPrimaryQueue);
  AddQueueRows(rows, kAlternateQueue);
  for (std::uint32_t vf = 0; vf < kVfQueueSets; ++vf) AddQueueRows(rows, VfQueue(vf), "VF_ADMIN_QUEUE");
  AddLan40gMdioRows(rows);
  AddLan40gShadowRamRows(rows);
  AddLan40gResetRows(rows);
  AddLan40gFlashRows(rows);
  AddLan40gHmcRows(rows);
  AddLan40gCounterRows(rows);
  AddLan40gReadOnlyRow(rows, "TIME_BASE", kTimeBase);
  AddLan40gRow(rows, "PROTOCOL_ENGINE", kProtocolEngine, pe ? 1 : 0);
  if (pe) AddLan40gPeRows(rows);
  AddLan40gRow(rows, "PF_RESET_PREPARE", kPfResetPrepare);
  AddLan40gRow(rows, "RESET_CONTROL", kResetControl);
  AddLan40gRow(rows, "PF_RESET_DONE", kPfResetDone);
  AddLan40gReadOnlyRow(rows, "QUEUE_ALLOCATION", kQueueAllocation);
  AddLan40gRow(rows, "FILTER_ENABLE", kFilterEnable);
  AddLan40gRow(rows, "FILTER_CONTROL", kFilterControl);
  AddLan40gReadOnlyRow(rows, "FILTER_SPACE", kFilterSpace, 0x4000);
  AddLan40gReadOnlyRow(rows, "FILTER_SPACE_2", kFilterSpace2, 0x100000);
  AddLan40gReadOnlyRow(rows, "PF_COUNT", kPfCount);
  AddLan40gReadOnlyRow(rows, "PARTITION_MODE", kPartitionMode);
  for (std::uint32_t pin = 0; pin < kLedPinCount; ++pin) AddLan40gRow(rows, "LED_PIN", kLedPins + 4 * pin);
  for (std::uint32_t pf = 0; pf < kPfCountMax; ++pf) {
    AddLan40gRow(rows, "PF_QUEUE_MAP", kPfQueueMap + 4 * pf);
    AddLan40gRow(rows, "PF_QUEUE_MAP_2", kPfQueueMap2 + 4 * pf);
    AddLan40gRow(rows, "PF_QUEUE_MAP_3", kPfQueueMap3 + 4 * pf);
  }
  AddLan40gRow(rows, "PORT_CONTROL", kPortControl);
  AddLan40gRow(rows, "PORT_CONTROL_2", kPortControl2);
  AddLan40gRow(rows, "AUTOLOAD_DONE", kAutoloadDone);
  AddLan40gQueueRows(rows);
  AddLan40gRow(rows, "WAKE_UP_SWITCH", kWakeUpSwitch);
  for (const Register& row : wake_up::Rows(kWakeUp)) rows.push_back(row);
  for (const std::uint32_t offset : {kFcoeReceive, kFcoePort, kFcoeFlags}) AddLan40gRow(rows, "FCOE", offset);
  for (std::uint32_t vsi = 0; vsi < kMostVsis; ++vsi) AddLan40gRow(rows, "VSI_FCOE", VsiFcoe(vsi));
  AddLan40gTestedRows(rows);
  AddLan40gTimeSyncRows(rows);
  return rows;
}

const std::vector<Register>& Rows(bool pe) {
  thread_local const std::vector<Register> lan = RowsOf(false);
  thread_local const std::vector<Register> engine = RowsOf(true);
  return pe ? engine : lan;
}

// The function's first queue and its count, as the capabilities give them
// (receive queues, 0x0041: the number and the physical ID of the first).
std::uint32_t QueueAllocation(const Lan40gFirmwareSettings& firmware) {
  for (const Lan40gCapability& cap : firmware.function_caps) {
    if (cap.id != 0x0041 || cap.number == 0) continue;
    const std::uint32_t first = std::min<std::uint32_t>(cap.physical, 0x7FF);
    const std::uint32_t last = std::min<std::uint32_t>(first + cap.number - 1, 0x7FF);
    return kQueueValid | last << 16 | first;
  }
  return 0;
}

// The MDIO port the function capabilities name.
std::uint8_t MdioPortOf(const Lan40gFirmwareSettings& firmware) {
  for (const Lan40gCapability& cap : firmware.function_caps) {
    if (cap.id == 0x0063 && cap.number == 1) return static_cast<std::uint8_t>(cap.physical % MdioBus::kAddresses);
  }
  return 0;
}

}  // namespace

Lan40gFirmwareSettings Lan40g::DefaultFirmware() {
  Lan40gFirmwareSettings firmware;
  const std::vector<Lan40gCapability> caps = {
      {.id = 0x0041, .number = 64, .logical = 0, .physical = 0},  // receive queues
      {.id = 0x0042, .number = 64, .logical = 0, .physical = 0},  // transmit queues
      {.id = 0x0063, .number = 1, .logical = 0, .physical = 0},   // the MDIO port
  };
  firmware.function_caps = caps;
  firmware.device_caps = caps;
  firmware.switch_elements = {
      {.type = 1, .seid = 2, .uplink = 0, .downlink = 16},
      {.type = 2, .seid = 16, .uplink = 2, .downlink = 512},
      {.type = 19, .seid = 512, .uplink = 16, .downlink = 0},
  };
  firmware.link = Lan40gLinkBytes{};
  return firmware;
}

std::vector<std::uint16_t> Lan40g::DefaultShadowRam(std::uint32_t words) {
  std::vector<std::uint16_t> image(words, 0);
  if (words > kVersionWord) image[kVersionWord] = 0x0440;
  return image;
}

Lan40g::Lan40g(Clock& clock, Lan40gFirmwareSettings firmware, const Lan40gTimings& given,
               const std::optional<Lan40gPeSettings>& pe)
    : registers(clock, kRegisterBytes, Rows(pe.has_value())),
      timings(given),
      clock_(clock),
      state_(std::make_unique<State>(clock, registers, std::move(firmware))) {
  shadow_ram = DefaultShadowRam(512u << shadow_size_code);
  state_->firmware.nvm.shadow_ram = &shadow_ram;
  state_->firmware.nvm.flash = [this]() -> std::vector<std::uint8_t>* {
    return state_->flash ? &state_->flash->memory() : nullptr;
  };
  state_->firmware.Install(state_->primary);
  state_->firmware.Install(state_->alternate);
  registers.OnRead(kTimeBase, [this](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, static_cast<std::uint32_t>(clock_.Now() / kTickNs));
  });
  AddMdio();
  AddShadowRam();
  AddResets();
  AddFlash();
  AddHmc();
  AddRings();
  AddTimeSync();
  if (pe) state_->pe = std::make_unique<Lan40gPe>(clock, registers, *pe);
  Apply();
}

Lan40g::~Lan40g() {
  for (std::optional<Clock::EventId>& event : state_->mdio_events) {
    if (event) clock_.Cancel(*event);
  }
  if (state_->pf_reset_event) clock_.Cancel(*state_->pf_reset_event);
  if (state_->reset_event) clock_.Cancel(*state_->reset_event);
  CancelShadowAccess();
  for (std::optional<Clock::EventId>& event : state_->enable_events) {
    if (event) clock_.Cancel(*event);
  }
}

void Lan40g::Apply() {
  const Lan40gFirmwareSettings& firmware = state_->firmware.settings;
  const std::uint32_t words = 512u << shadow_size_code;
  if (shadow_ram.size() < words) shadow_ram.resize(words, 0xFFFF);
  std::uint32_t straps = static_cast<std::uint32_t>(shadow_size_code) << kNvmSizeShift;
  if (autoload_ok) straps |= kNvmAutoload;
  registers.Set(kNvmStraps, straps);
  registers.Set(kFlashControl, (registers.Value(kFlashControl) & ~kNvmValid) | (nvm_valid ? kNvmValid : 0));
  registers.Set(kQueueAllocation, QueueAllocation(firmware));
  registers.Set(kPfCount, pf_count & 0x1F);
  registers.Set(kPartitionMode, partitioned ? 0x2 : 0);
  // The PHY sits at the MDIO port the firmware reports.
  const std::uint8_t address = MdioPortOf(firmware);
  if (!state_->phy) {
    state_->phy = std::make_unique<Phy>(clock_, kLan40gPhyKind, kLan40gPhyId, CopperPartner{});
    state_->phy->PoweredLongAgo();
  } else {
    mdio.Detach(state_->phy_address);
  }
  state_->phy_address = address;
  mdio.Attach(address, *state_->phy);
  ApplyFlash();
  ApplyHmc();
  ApplyStuckBits();
}

void Lan40g::Attach(PciFunction& function, std::uint8_t revision) {
  state_->function = &function;
  state_->primary.memory = function.bus_memory;
  state_->alternate.memory = function.bus_memory;
  for (std::uint32_t vf = 0; vf < std::min(vf_admin_queues, kVfQueueSets); ++vf) {
    auto& queue = *state_->vf_queues.emplace_back(std::make_unique<AdminQueue>(registers, VfQueue(vf)));
    queue.memory = function.bus_memory;
    queue.logging = registers.log.logging;
  }
  registers.Set(kPortNumber, location & kPortMask);  // placed by now
  for (const auto& [offset, value] : counter_starts) SetCounter(offset, value);
  state_->rings->memory = function.bus_memory;
  if (state_->pe) state_->pe->SetMemory(function.bus_memory);
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.Set(kPciInterruptPin, 1, 1);
  if (memory_bar) function.DeclareBar(0, BarKind::kMemory32, kRegisterBytes, false, FlashWindow(registers.Access()));
  if (msix_bar) {
    state_->msix = std::make_unique<PlainWindow>(kMsixBytes);
    function.DeclareBar(1, BarKind::kMemory32, kMsixBytes, false, state_->msix->Access());
  }
  // MSI-X: the table at the start of BAR 1, its pending bits from 0x1000.
  constexpr std::uint16_t kTableSize = kMsixVectors - 1;
  function.AddCapability(kMsixCapability, kPciCapabilityMsiX,
                         {static_cast<std::uint8_t>(kTableSize), static_cast<std::uint8_t>(kTableSize >> 8), 0x01, 0,
                          0, 0, 0x01, 0x10, 0, 0});
  function.AddPciExpress(kExpressCapability, PciExpress{});
}

void Lan40g::Reset() { DeviceReset(0); }

bool Lan40g::HasRegister(std::uint32_t offset, bool pe) {
  return std::ranges::any_of(Rows(pe), [offset](const Register& row) { return row.offset == offset && row.width == 4; });
}

void Lan40g::ScheduleLinkChanges(std::span<const LinkChange> changes) {
  state_->link_changes.Set(changes, [this](bool up) {
    Lan40gLinkBytes link = firmware().settings.link;
    link.info = static_cast<std::uint8_t>(up ? link.info | kLan40gLinkUp : link.info & ~kLan40gLinkUp);
    SetLink(link);
  });
}

void Lan40g::SetLogging(bool on) {
  registers.log.logging = on;
  state_->primary.logging = on;
  state_->alternate.logging = on;
  for (const std::unique_ptr<AdminQueue>& queue : state_->vf_queues) queue->logging = on;
  mdio_frames.logging = on;
  state_->phy->SetLogging(on);
  if (state_->pe) state_->pe->log.logging = on;
}

Lan40gFirmware& Lan40g::firmware() { return state_->firmware; }
AdminQueue& Lan40g::primary_queue() { return state_->primary; }
AdminQueue& Lan40g::alternate_queue() { return state_->alternate; }
AdminQueue* Lan40g::vf_queue(std::uint32_t vf) {
  return vf < state_->vf_queues.size() ? state_->vf_queues[vf].get() : nullptr;
}
Phy& Lan40g::phy() { return *state_->phy; }
PlainWindow* Lan40g::msix() { return state_->msix.get(); }
SpiPart* Lan40g::flash() { return state_->flash.get(); }
Lan40gPe* Lan40g::pe() { return state_->pe.get(); }

}  // namespace sim
