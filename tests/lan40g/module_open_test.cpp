// The 40-gigabit module's open of a physical function: the InitFlags it
// refuses and the ones it widens, the command register, the admin-queue
// register set each open takes and the tools' set held by another open,
// what the open asks the firmware and how it copes with what it answers
// (capability lengths, the switch walk, an API it does not know), and what
// a failed open leaves: nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_lifecycle.h"
#include "adapters/module5/lan40g_i_switch.h"
#include "hwl.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

using Lan40gOpen = Lan40gControllerTest;

constexpr std::uint16_t kFunctionCaps = 0x000A;
constexpr std::uint16_t kDeviceCaps = 0x000B;
constexpr std::uint16_t kElementParameters = 0x0212;

std::vector<std::uint16_t> DataLengths(const sim::AdminQueue& queue, std::uint16_t opcode) {
  std::vector<std::uint16_t> lengths;
  for (const sim::AdminQueueEntry& entry : queue.log) {
    if (entry.opcode == opcode) lengths.push_back(entry.datalen);
  }
  return lengths;
}

std::size_t CountTraced(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Bit 0 or bit 1 refuses the open with 1 whatever else is asked, before
// the firmware hears anything, and leaves no context, window or handle.
TEST_F(Lan40gOpen, AccessBitsRefuseTheOpenAndLeaveNothing) {
  Fit();
  for (const std::uint32_t flags : {0x1u, 0x2u, 0x3u, 0xA0000001u, 0x20000002u}) {
    SCOPED_TRACE(flags);
    EXPECT_EQ(TryOpen(flags), 1u);
    ExpectNothingHeld();
  }
  EXPECT_TRUE(PrimaryQueue().log.empty());
  EXPECT_TRUE(AlternateQueue().log.empty());
}

// Bit 27 turns the memory space on before the open reads a register: a
// function firmware left with decoding off opens with the bit and not
// without it (its registers answer nothing until then).
TEST_F(Lan40gOpen, CommandBitComesBeforeAnyRegisterAccess) {
  Fit();
  machine_.pci().ConfigWrite(Key(), 0x04, 0x0000, 2);
  EXPECT_NE(TryOpen(kToolsFlags), HWL_SUCCESS);
  ExpectNothingHeld();
  machine_.pci().ConfigWrite(Key(), 0x04, 0x0000, 2);
  Open(kToolsFlags | 0x08000000);
  EXPECT_EQ(machine_.pci().ConfigRead(Key(), 0x04, 2) & 0x7u, 0x7u) << "I/O, memory and bus master";
}

// The register window is BAR 0's: without it, or with it left unassigned,
// the first memory resource is the 32 KB MSI-X table, never taken for the
// 32 MB window. The open fails with 0xC86A2002 and maps nothing.
TEST_F(Lan40gOpen, AFunctionWithoutItsRegisterBarDoesNotOpen) {
  for (const bool declared : {false, true}) {
    SCOPED_TRACE(declared ? "BAR 0 unassigned" : "no BAR 0");
    Fit([&](sim::Lan40g& nic) { nic.memory_bar = declared; });
    if (declared) machine_.pci().ConfigWrite(Key(), 0x10, 0, 4);
    for (const std::uint32_t flags : {kLanFlags, 0u, kToolsFlags}) {
      SCOPED_TRACE(flags);
      EXPECT_EQ(TryOpen(flags), status::kAdapterInitializationFailed);
      ExpectNothingHeld();
    }
  }
}

// Either NVM bit asks for both; an open without bit 31 takes the tools'
// (alternate) register set, one with it the primary set, and the firmware
// hears the open's commands on that set alone.
TEST_F(Lan40gOpen, FlagsChooseTheRegisterSet) {
  const struct {
    std::uint32_t flags;
    std::uint32_t stored;
    bool alternate;
  } kCases[] = {
      {0x20000000, 0x60000000, true},  {0x40000000, 0x60000000, true},  {0x60000000, 0x60000000, true},
      {0x80000000, 0x80000000, false}, {0xA0000000, 0xE0000000, false}, {0x00000100, 0x00000100, false},
  };
  Fit();  // one controller for every case: the window holds four
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    PrimaryQueue().log.clear();
    AlternateQueue().log.clear();
    Open(c.flags);
    EXPECT_EQ(adapter_->InitFlags, c.stored);
    EXPECT_EQ(hw_->alternate_register_set, c.alternate ? 1 : 0);
    EXPECT_EQ(context_->AdminQueueReady, 1);
    EXPECT_EQ(AlternateQueue().log.empty(), !c.alternate);
    EXPECT_EQ(PrimaryQueue().log.empty(), c.alternate);
    Close();
  }
}

// While one open holds the tools' queue a second tools open of the same
// function is refused and leaves nothing of its own; an open that owns the
// LAN function takes the primary set beside it, and once the first is
// released a tools open works again.
TEST_F(Lan40gOpen, ASecondToolsOpenIsRefusedWhileTheFirstHoldsTheQueue) {
  Fit();
  Open(kToolsFlags);
  const std::size_t mappings = machine_.memory.mappings.size();
  const std::size_t blocks = machine_.allocations.live.size();
  WatchTrace();

  HwlAdapter* second = nullptr;
  EXPECT_EQ(test::InitializeAdapterOnBus(bus_, kToolsFlags, &second), status::kAdapterInitializationFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "ERROR: Tools AQ is in use by other JX instance"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ModuleContext, nullptr);
  EXPECT_EQ(second->RegisterWindow, 0u);
  EXPECT_EQ(second->MsixWindow, 0u);
  EXPECT_EQ(second->Operations.ReleaseAdapter, nullptr) << "no release slot facing a freed context";
  EXPECT_EQ(machine_.memory.mappings.size(), mappings) << "the failed open's windows are unmapped";
  EXPECT_EQ(HwlReleaseAdapter(second), HWL_SUCCESS);
  EXPECT_EQ(machine_.allocations.live.size(), blocks);

  EXPECT_EQ(test::InitializeAdapterOnBus(bus_, kLanFlags, &second), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseAdapter(second), HWL_SUCCESS);
  Close();
  Open(kToolsFlags);
}

// The open's conversation: versions, the NVM resource around the version
// word, the function capabilities into 1536 bytes, the device
// capabilities, the switch configuration into 512 bytes and the main VSI's
// parameters.
TEST_F(Lan40gOpen, TheOpenAsksTheFirmwareInOrder) {
  Fit();
  Open(kToolsFlags);
  EXPECT_EQ(DataLengths(AlternateQueue(), kFunctionCaps), std::vector<std::uint16_t>{1536});
  EXPECT_EQ(DataLengths(AlternateQueue(), kSwitchConfig), std::vector<std::uint16_t>{512});
  EXPECT_EQ(TakeOpcodes(AlternateQueue()),
            (std::vector<std::uint16_t>{kGetVersion, kRequestResource, kReleaseResource, kFunctionCaps, kDeviceCaps,
                                        kSwitchConfig, kElementParameters}));
  EXPECT_EQ(hw_->nvm_version, nic_->shadow_ram[sim::Lan40g::kVersionWord]);
  EXPECT_EQ(hw_->fw_maj_ver, Firmware().fw_major);
  EXPECT_NE(hw_->func_caps.tx_queue_count, 0u);
}

// A capability list longer than 1536 bytes is asked for once more with
// the length the firmware reported; a refusal that reports back the length
// it was given is asked once more with it, and its second failure traced;
// one that reports no length is not asked again.
TEST_F(Lan40gOpen, CapabilitiesAreAskedAgainWithTheReportedLength) {
  Fit([](sim::Lan40g& nic) {
    auto& caps = nic.firmware().settings.function_caps;
    while (caps.size() < 60) caps.push_back({.id = 0x0001, .number = 1});
  });
  Open(kToolsFlags);
  EXPECT_EQ(DataLengths(AlternateQueue(), kFunctionCaps), (std::vector<std::uint16_t>{1536, 60 * 32}));
  EXPECT_NE(hw_->func_caps.tx_queue_count, 0u);
  Close();

  Fit([](sim::Lan40g& nic) { nic.firmware().settings.return_codes[kFunctionCaps] = 5; });
  WatchTrace();
  Open(kToolsFlags);
  EXPECT_EQ(DataLengths(AlternateQueue(), kFunctionCaps), (std::vector<std::uint16_t>{1536, 1536}));
  EXPECT_EQ(DataLengths(AlternateQueue(), kDeviceCaps), std::vector<std::uint16_t>{1536});
  EXPECT_TRUE(Traced(TakeTrace(), "PF Capability discovery failed"));
  Close();

  // A refusal that reports no length is not asked again with an empty buffer.
  Fit([](sim::Lan40g& nic) {
    nic.firmware().settings.return_codes[kFunctionCaps] = 5;
    nic.alternate_queue().faults.datalen = 0;
  });
  Open(kToolsFlags);
  EXPECT_EQ(DataLengths(AlternateQueue(), kFunctionCaps), std::vector<std::uint16_t>{1536});
}

// A firmware API newer than the library knows: the open succeeds with the
// queue down, and the queue stays down for the adapter's life, even across
// a reset.
TEST_F(Lan40gOpen, AnUnknownApiLeavesTheQueueDownForGood) {
  Fit([](sim::Lan40g& nic) { nic.firmware().settings.api_minor = 1; });
  WatchTrace();
  Open(kToolsFlags);
  EXPECT_TRUE(Traced(TakeTrace(), "ERROR: Failed to initialize Admin Queue"));
  EXPECT_EQ(context_->AdminQueueReady, 0);
  EXPECT_EQ(context_->AdminQueueAllowed, 0);
  EXPECT_EQ(Register(sim::lan40g::kAlternateQueue.send_length) & sim::lan40g::kQueueEnable, 0u);
  std::uint8_t descriptor[32] = {};
  descriptor[2] = 0x01;  // get the versions
  EXPECT_EQ(HwlSendAdminQueueCommand(adapter_, descriptor, sizeof(descriptor), nullptr, 0, 0),
            status::kFeatureNotEnabledInHw);
  EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(context_->AdminQueueReady, 0);
  EXPECT_EQ(HwlSendAdminQueueCommand(adapter_, descriptor, sizeof(descriptor), nullptr, 0, 0),
            status::kFeatureNotEnabledInHw);
}

// The switch walk: the MAC's, the PF's and the main VSI's elements, the
// five known types passed over, an unknown one traced; a failing
// parameters command fails the walk with 0xC86A0007 and the walk goes on.
TEST_F(Lan40gOpen, TheSwitchWalkFindsItsElementsAndGoesOnAfterAFailure) {
  const std::vector<sim::Lan40gSwitchElement> elements = {
      {.type = 2, .seid = 16, .uplink = 400},  {.type = 19, .seid = 512, .uplink = 16},
      {.type = 3, .seid = 3},                  {.type = 4, .seid = 4},
      {.type = 6, .seid = 6},                  {.type = 16, .seid = 160},
      {.type = 18, .seid = 180},               {.type = 77, .seid = 770},
      {.type = 1, .seid = 2},
  };
  Fit([&](sim::Lan40g& nic) { nic.firmware().settings.switch_elements = elements; });
  WatchTrace();
  Open(kToolsFlags);
  std::vector<std::string> trace = TakeTrace();
  EXPECT_EQ(context_->MacSeid, 2u);
  EXPECT_EQ(context_->PfSeid, 16u);
  EXPECT_EQ(context_->MainVsiSeid, 512u);
  EXPECT_EQ(context_->MainVsi.element_id, 512u);
  EXPECT_EQ(CountTraced(trace, "\t type="), elements.size());
  EXPECT_EQ(CountTraced(trace, "unknown element type="), 1u);
  EXPECT_TRUE(Traced(trace, "unknown element type=77 seid=770"));
  EXPECT_TRUE(Traced(trace, "pf_seid=16 main_vsi_seid=400"));

  context_->MacSeid = 0;
  Firmware().return_codes[kElementParameters] = 5;
  (void)TakeOpcodes(AlternateQueue());
  EXPECT_EQ(_HwlLan40gGetSwitchConfiguration(adapter_), status::kAdminQueueCommandFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gGetSwitchConfiguration: get switch config failed"));
  EXPECT_EQ(context_->MacSeid, 2u) << "the element after the failure is still walked";
  EXPECT_EQ(TakeOpcodes(AlternateQueue()), (std::vector<std::uint16_t>{kSwitchConfig, kElementParameters}));

  Firmware().return_codes[kSwitchConfig] = 5;
  EXPECT_EQ(_HwlLan40gGetSwitchConfiguration(adapter_), status::kAdminQueueCommandFailed);
}

// A reported count beyond what 512 bytes hold is walked only as far as the
// response goes, and the kept copy holds no more than the response.
TEST_F(Lan40gOpen, ALyingElementCountStopsAtTheResponsesEnd) {
  Fit([](sim::Lan40g& nic) { nic.firmware().settings.switch_reported = 0xFFFF; });
  WatchTrace();
  Open(kToolsFlags);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_EQ(CountTraced(trace, "\t type="), (512u - 16u) / 16u);
  EXPECT_TRUE(Traced(trace, "header: 65535 reported"));
  EXPECT_NE(context_->SwitchElements, nullptr);
}

// A release after the release finds no context and gives back nothing twice.
TEST_F(Lan40gOpen, AReleaseWithoutAContextOnlyUnmaps) {
  Fit();
  Open(kToolsFlags);
  EXPECT_EQ(_HwlLan40gReleaseAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(adapter_->ModuleContext, nullptr);
  EXPECT_TRUE(machine_.memory.mappings.empty());
  EXPECT_EQ(_HwlLan40gReleaseAdapter(adapter_), HWL_SUCCESS);
  context_ = nullptr;
  hw_ = nullptr;
}

}  // namespace
}  // namespace lan40g_test
