#include "support/lan40g_context_fixture.h"

#include "shared/lan40g/lan40g_adminq.h"
#include "shared/lan40g/lan40g_device_ids.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "sim/hardware/pci.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan40g_test {

namespace {
constexpr std::uint8_t kRevision = 2;
constexpr std::uint32_t kSubsystem = 0x00017A1C;  // device 1 of the vendor
constexpr std::uint32_t kBar0 = 4;  // configuration dword
// The registers the shared code reaches lie in BAR 0's first 4 MB; a
// mapping of all 32 MB per test would cost the process more room than the
// tests can spare.
constexpr std::uint32_t kMappedBytes = 0x400000;
}  // namespace

void Lan40gContextTest::SetUp() {
  lan40g_polls.asq_timeout_us = 20000;
  // No bus, heap or driver log (a command's wait is thousands of accesses
  // and delays); the trace is kept.
  machine_.KeepRecords(false);
  machine_.process.debugger_bound = sim::Process::kDebuggerBound;
  sim::PciFunction& function = machine_.pci().Add(kBus, 0, 0, LAN40G_VENDOR_ID, kDeviceId);
  function.Set(0x2C, kSubsystem, 4);
  nic_ =
      std::make_unique<sim::Lan40g>(machine_.clock, sim::Lan40g::DefaultFirmware(), sim::Lan40gTimings{}, pe_settings_);
  nic_->SetLogging(false);
  nic_->primary_queue().logging = false;
  nic_->alternate_queue().logging = false;
  nic_->Attach(function, kRevision);
  const std::uint32_t key = sim::Pci::Key(kBus, 0, 0);
  placer_.Place(key, function, sim::BarLayout{});
  machine_.pci().ConfigWrite(key, 0x04, 0x0007, 2);

  HWL_DEVICE_LOCATION plain{};
  plain.packed = kBus;
  HWL_DEVICE_LOCATION location{};
  ASSERT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
  ASSERT_EQ(_HwlAllocateAdapterHandle(&location, &adapter_), HWL_SUCCESS);
  state_ = std::make_unique<test::ModuleState>(adapter_);
  ASSERT_TRUE(state_->MapMemoryBar(kBar0, kMappedBytes));
  test::UseWindowRegisters32(adapter_->Operations);

  hw_ = std::make_unique<lan40g_hw>();
  lan40g_hw& hw = *hw_;
  hw.hw_addr = adapter_->RegisterWindow;
  hw.adapter = adapter_;
  hw.vendor_id = LAN40G_VENDOR_ID;
  hw.device_id = kDeviceId;
  hw.subsystem_vendor_id = static_cast<std::uint16_t>(kSubsystem);
  hw.subsystem_device_id = static_cast<std::uint16_t>(kSubsystem >> 16);
  hw.revision_id = kRevision;
  hw.mac_type = LAN40G_MAC_PF;
  hw.num_asq_entries = kEntries;
  hw.num_arq_entries = kEntries;
  hw.asq_buf_size = kBufferSize;
  hw.arq_buf_size = kBufferSize;
  hw.debug_mask = 0xFFFFFFFF;
  hw.adapter_stopped = 1;
  HwlSetDebugMask(LAN40G_TRACE_DIAG);
  machine_.process.debugger_output.clear();
}

void Lan40gContextTest::TearDown() {
  if (hw_ != nullptr && (hw_->asq.count != 0 || hw_->arq.count != 0)) StopAdminQueue();
  state_.reset();
  if (adapter_ != nullptr) _HwlFreeAdapterHandle(adapter_);
  adapter_ = nullptr;
  EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
  EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
  EXPECT_EQ(machine_.hwl_driver().live(), 0u);
  HwlResetTraceState();
}

void Lan40gContextTest::StartAdminQueue() { ASSERT_EQ(lan40g_init_admin_queue(hw()), LAN40G_SUCCESS); }

void Lan40gContextTest::StopAdminQueue() { EXPECT_EQ(lan40g_shutdown_admin_queue(hw()), LAN40G_SUCCESS); }

sim::AdminQueue& Lan40gContextTest::queue() {
  return hw_->alternate_register_set != 0 ? nic_->alternate_queue() : nic_->primary_queue();
}

std::vector<std::string> Lan40gContextTest::TakeTrace() {
  std::vector<std::string> lines;
  for (const std::string& line : machine_.process.debugger_output) {
    const std::size_t clock = line.find(": ", 9);
    const std::string text = clock == std::string::npos ? line.substr(9) : line.substr(clock + 2);
    const std::size_t name = text.find(": ");
    lines.push_back(name == std::string::npos ? text : text.substr(name + 2));
  }
  machine_.process.debugger_output.clear();
  return lines;
}

}  // namespace lan40g_test
