// A virtual function's own operations on one open VF: its units and queue
// enables, descriptor types, link, address, extended counters, mailbox to
// its parent and the parent's indirect window onto its registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "adapters/module3/lan10g_virt_ops.h"
#include "hwl.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/lan10g/lan10g_vf.h"
#include "support/lan10g_names.h"
#include "support/lan10g_vf_fixture.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kOpenedVf = 1;  // the VF every test opens: its queues are the parent's 4 to 7
constexpr std::uint32_t kQueueEnable = 1u << 25;
constexpr std::uint32_t kParentRxControl = 0x1028 + 0x40 * 4 * kOpenedVf;
constexpr std::uint32_t kParentRxTail = 0x1018 + 0x40 * 4 * kOpenedVf;
constexpr std::uint32_t kParentTxControl = 0x6028 + 0x40 * 4 * kOpenedVf;

std::uint64_t Counter(HwlAdapter* vf, std::uint32_t index) {
  std::array<std::uint64_t, LAN10G_STATISTICS_COUNT> block{};
  EXPECT_EQ(HwlGetStatistics(vf, block.data(), sizeof(block)), HWL_SUCCESS);
  return block[index];
}

// ---- units and queues -----------------------------------------------------------------------------

TEST_F(Lan10gVfAdapter, UnitsEnableTheVfsQueueAndThePoolsOfTheParent) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  EXPECT_EQ(HwlSetInterrupts(vf_, 1), HWL_SUCCESS);

  EXPECT_EQ(HwlSetTransmitUnit(vf_, 1), HWL_SUCCESS);
  EXPECT_EQ(Register(0x4A80) & 0x1, 0x1u) << "the parent's transmit DMA";
  EXPECT_NE(Register(kParentTxControl) & kQueueEnable, 0u) << "the VF's queue 0 is the parent's queue 4";
  EXPECT_TRUE(HwlIsQueueEnabled(vf_, 0, 1));
  EXPECT_EQ(HwlSetTransmitUnit(vf_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kParentTxControl) & kQueueEnable, 0u);
  EXPECT_FALSE(HwlIsQueueEnabled(vf_, 0, 1));

  // No receive ring yet: the parent's side is set up, the queue is neither
  // enabled nor handed a tail the device would fill at a ring base of 0.
  EXPECT_EQ(HwlSetReceiveUnit(vf_, 1), HWL_SUCCESS);
  for (const std::uint32_t offset : {0x51E0u, 0x51E4u}) {  // the model keeps these of the four
    EXPECT_EQ(Register(offset), 0xFFFFFFFFu) << std::hex << offset;
  }
  EXPECT_EQ(Register(0x3000) & 0x1, 0x1u);
  EXPECT_EQ(Register(0x2F00) & 0x1000, 0x1000u);
  EXPECT_EQ(Register(kParentRxControl) & kQueueEnable, 0u);
  EXPECT_EQ(Register(kParentRxTail), 0u);

  nic_->registers.SetBits(kParentRxControl, kQueueEnable);
  EXPECT_TRUE(HwlIsQueueEnabled(vf_, 0, 0));
  // The VF has one queue each way: an index past it is not enabled, though
  // its offset, which the VF map does not name, is the parent's own queue
  // 4 control.
  EXPECT_FALSE(HwlIsQueueEnabled(vf_, 4, 0));
  EXPECT_EQ(HwlSetReceiveUnit(vf_, 0), HWL_SUCCESS);
  EXPECT_EQ(Register(kParentRxControl) & kQueueEnable, 0u);
}

// A queue that never shows on makes the call that enabled it say so after
// the module's wait, with the rest set up all the same (the parent's side,
// the ring, the tail); once it shows on, the same calls answer success.
TEST_F(Lan10gVfAdapter, AUnitOrSelectionWhoseQueueNeverComesOnAnswersFailedToEnableTheQueue) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  gLan10gModulePolls.VfQueueEnable = 5;
  nic_->registers.Stick(kParentTxControl, kQueueEnable, 0);
  nic_->registers.Stick(kParentRxControl, kQueueEnable, 0);
  const std::uint64_t before = Milliseconds();
  EXPECT_EQ(HwlSetTransmitUnit(vf_, 1), status::kFailedToEnableTheQueue);
  EXPECT_EQ(Milliseconds() - before, 5u) << "five reads, 1 ms apart";
  EXPECT_EQ(Register(0x4A80) & 0x1, 0x1u) << "the parent's transmit DMA";
  EXPECT_EQ(HwlSetCurrentTxQueue(vf_, 0), status::kFailedToEnableTheQueue);
  EXPECT_EQ(HwlSetCurrentRxQueue(vf_, 0), status::kFailedToEnableTheQueue);
  ASSERT_NE(vf_context_->RxQueues[0].Ring, nullptr) << "the ring is there and programmed";
  EXPECT_EQ(HwlSetReceiveUnit(vf_, 1), status::kFailedToEnableTheQueue);
  EXPECT_EQ(Register(kParentRxTail), vf_context_->RxQueues[0].DescriptorCount - 1);
  EXPECT_EQ(Register(0x3000) & 0x1, 0x1u);

  nic_->registers.Stick(kParentTxControl, 0, 0);
  nic_->registers.Stick(kParentRxControl, 0, 0);
  EXPECT_EQ(HwlSetTransmitUnit(vf_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlSetReceiveUnit(vf_, 1), HWL_SUCCESS);
}

TEST_F(Lan10gVfAdapter, SelectingAQueueAllocatesItOnceAndAnExistingOneIsSimplySelected) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  struct Row {
    const char* name;
    HWL_STATUS (*select)(HwlAdapter*, std::uint32_t);
    std::uint32_t past_the_last;
    HWL_STATUS refused;
  };
  const Row rows[] = {
      {"transmit", HwlSetCurrentTxQueue, 1, HWL_INVALID_PARAMETER},
      {"receive", HwlSetCurrentRxQueue, 1, status::kAdapterHandleIsInvalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.select(vf_, row.past_the_last), row.refused);
    EXPECT_EQ(row.select(vf_, 0), HWL_SUCCESS) << "allocated and programmed";
    EXPECT_EQ(row.select(vf_, 0), HWL_SUCCESS) << "already there";
  }
  ASSERT_NE(vf_context_->TxQueues[0].Ring, nullptr);
  ASSERT_NE(vf_context_->RxQueues[0].Ring, nullptr);
  EXPECT_NE(Register(kParentTxControl) & kQueueEnable, 0u) << "a selected transmit queue runs";

  // With its ring the receive unit enables the queue and hands over every descriptor but one.
  EXPECT_EQ(HwlSetReceiveUnit(vf_, 1), HWL_SUCCESS);
  EXPECT_NE(Register(kParentRxControl) & kQueueEnable, 0u);
  EXPECT_EQ(Register(kParentRxTail), vf_context_->RxQueues[0].DescriptorCount - 1);
}

TEST_F(Lan10gVfAdapter, DescriptorTypesAreAlwaysAdvanced) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  HwlSetDebugMask(LAN10G_TRACE_INIT);
  struct Row {
    const char* name;
    HWL_STATUS (*set)(HwlAdapter*, std::uint32_t);
    std::uint32_t requested;
    const char* forcing;  // null: nothing traced for the request
  };
  const Row rows[] = {
      {"transmit 0", HwlSetTxDescriptorType, 0,
       "_HwlLan10gVirtSetTxDescriptorType forcing advanced descriptor type. 0 was requested."},
      {"transmit 1", HwlSetTxDescriptorType, 1, nullptr},
      {"receive 0", HwlSetRxDescriptorType, 0,
       "_HwlLan10gVirtSetRxDescriptorType forcing advanced descriptor type. 0 was requested."},
      {"receive 2", HwlSetRxDescriptorType, 2,
       "_HwlLan10gVirtSetRxDescriptorType forcing advanced descriptor type. 2 was requested."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vf_context_->TxQueues[0].DescriptorType = 0;
    vf_context_->RxQueues[0].DescriptorType = 0;
    (void)TakeTrace();
    EXPECT_EQ(row.set(vf_, row.requested), HWL_SUCCESS);
    const std::vector<std::string> trace = TakeTrace();
    if (row.forcing != nullptr) EXPECT_TRUE(Traced(trace, row.forcing));
    EXPECT_EQ(Traced(trace, "forcing advanced"), row.forcing != nullptr);
    const bool transmit = row.set == HwlSetTxDescriptorType;
    EXPECT_EQ(Traced(trace, "Setting TX descriptor type 1"), transmit);
    EXPECT_EQ(transmit ? vf_context_->TxQueues[0].DescriptorType : vf_context_->RxQueues[0].DescriptorType, 1u);
  }
  HwlSetDebugMask(0);
}

// ---- link and address -------------------------------------------------------------------------------

TEST_F(Lan10gVfAdapter, LinkStateFromTheVfsLinkRegister) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  struct Row {
    const char* name;
    bool link;
    std::uint16_t partner_mbps;
    std::uint32_t speed;
  };
  const Row rows[] = {
      {"10 Gb/s", true, 10000, HWL_SPEED_10G_FULL},
      {"1 Gb/s", true, 1000, HWL_SPEED_1000_FULL},
      {"no link", false, 10000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nic_->partner.link = row.link;
    nic_->partner.speed = row.partner_mbps;
    HwlLinkState state{};
    ASSERT_EQ(HwlGetLinkState(vf_, &state), HWL_SUCCESS);
    EXPECT_EQ(state.LinkEstablished, row.link ? 1 : 0);
    EXPECT_EQ(state.MediaPresent, row.link ? 1 : 0);
    EXPECT_EQ(state.LinkSpeedDuplex, row.speed);
    EXPECT_EQ(state.MediaType, 5u);
  }
}

// Each VF remembers its own last look, starting from "up"; the link bit is
// the one the link state reads.
TEST_F(Lan10gVfAdapter, LinkChangesSeenAgainstTheRememberedState) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  struct Step {
    bool link;
    bool changed;
  };
  const Step steps[] = {{true, false}, {false, true}, {false, false}, {true, true}, {true, false}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    nic_->partner.link = steps[i].link;
    EXPECT_EQ(HwlHasLinkStateChanged(vf_), steps[i].changed);
    EXPECT_EQ(vf_context_->VfLinkUp, steps[i].link ? 1 : 0);
  }
}

TEST_F(Lan10gVfAdapter, LinkSettingsSpeedsMediaAndAddressAreTheParents) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  HwlLinkState mine{};
  HwlLinkState parents{};
  EXPECT_EQ(HwlResetLink(vf_, nullptr, &mine), HWL_SUCCESS);
  ASSERT_EQ(HwlGetLinkState(vf_->ParentAdapter, &parents), HWL_SUCCESS);
  EXPECT_EQ(mine.LinkEstablished, parents.LinkEstablished);
  EXPECT_EQ(mine.LinkSpeedDuplex, parents.LinkSpeedDuplex);
  EXPECT_EQ(mine.MediaType, parents.MediaType);
  EXPECT_EQ(HwlResetLink(vf_, nullptr, nullptr), HWL_SUCCESS);

  std::uint32_t vf_mask = 0;
  std::uint32_t parent_mask = 1;
  EXPECT_EQ(HwlGetSupportedSpeedDuplex(vf_, &vf_mask), HWL_SUCCESS);
  EXPECT_EQ(HwlGetSupportedSpeedDuplex(vf_->ParentAdapter, &parent_mask), HWL_SUCCESS);
  EXPECT_EQ(vf_mask, parent_mask);
  EXPECT_EQ(HwlGetMediaType(vf_), HwlGetMediaType(vf_->ParentAdapter));

  // VF n's address is the parent's receive address n + 1.
  const std::uint8_t address[6] = {0x02, 0x1B, 0x21, 0xAA, 0xBB, 0xCC};
  ASSERT_EQ(HwlSetReceiveAddress(vf_->ParentAdapter, address, kOpenedVf + 1), HWL_SUCCESS);
  std::uint8_t read[6] = {};
  EXPECT_EQ(HwlReadAdapterMacAddress(vf_, read), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(std::begin(address), std::end(address), read));

  EXPECT_EQ(HwlUpdateSupportedFeatures(vf_), HWL_SUCCESS);
  EXPECT_EQ(vf_->SupportedFeatures, 0x2055u);
  EXPECT_EQ(HwlGetModuleNumber(vf_), 3);
}

// ---- statistics -------------------------------------------------------------------------------------

TEST_F(Lan10gVfAdapter, CountersExtendAcrossTheirWrap) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  using namespace sim::lan10g_vf;
  nic_->SetVfCounter(kOpenedVf, kPacketsReceived, 0xFFFFFFF0);
  nic_->SetVfCounter(kOpenedVf, kPacketsTransmitted, 0xFFFFFFFE);
  nic_->SetVfCounter(kOpenedVf, kOctetsReceived, 0xFFFFFF00);
  nic_->SetVfCounter(kOpenedVf, kOctetsTransmitted, 0x7FFFFFFF);
  nic_->SetVfCounter(kOpenedVf, kMulticastReceived, 9);
  EXPECT_EQ(Counter(vf_, 58), 0xFFFFFFF0u);
  nic_->SetVfCounter(kOpenedVf, kPacketsReceived, 0x10);  // wrapped
  nic_->SetVfCounter(kOpenedVf, kPacketsTransmitted, 3);
  nic_->SetVfCounter(kOpenedVf, kOctetsReceived, 0x40);
  nic_->SetVfCounter(kOpenedVf, kOctetsTransmitted, 0x80000000);  // not wrapped

  struct Row {
    std::uint32_t index;
    std::uint64_t value;
  };
  const Row rows[] = {
      {58, 0x100000010}, {80, 0x100000010}, {61, 0x100000003}, {81, 0x100000003},
      {62, 0x100000040}, {79, 0x100000040}, {63, 0x80000000},  {60, 9},
  };
  std::array<std::uint64_t, LAN10G_STATISTICS_COUNT> block{};
  ASSERT_EQ(HwlGetStatistics(vf_, block.data(), sizeof(block)), HWL_SUCCESS);
  for (const Row& row : rows) EXPECT_EQ(block[row.index], row.value) << "counter " << row.index;
  EXPECT_EQ(vf_->VfWrapCounts[0], 1u) << "packets received";
  EXPECT_EQ(vf_->VfWrapCounts[1], 1u) << "packets transmitted";
  EXPECT_EQ(vf_->VfWrapCounts[2], 1u) << "octets received";
  EXPECT_EQ(vf_->VfWrapCounts[3], 0u) << "octets transmitted";

  // The totals alone, each way on its own.
  nic_->SetVfCounter(kOpenedVf, kPacketsTransmitted, 4);
  nic_->SetVfCounter(kOpenedVf, kPacketsReceived, 0x11);
  EXPECT_EQ(HwlUpdateTotalPacketCounts(vf_, 1, 0), HWL_SUCCESS);
  EXPECT_EQ(vf_context_->Statistics[81], 0x100000004u);
  EXPECT_EQ(vf_context_->Statistics[80], 0x100000010u);
  EXPECT_EQ(HwlUpdateTotalPacketCounts(vf_, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(vf_context_->Statistics[80], 0x100000011u);
}

// Frames sent and received across the registers' wrap: the frame path adds
// to the totals between readings, yet each wrap counts once, whether the
// totals were read before the frame (their low halves then run ahead of the
// registers) or only after it (the wrap seen against the open's readings).
TEST_F(Lan10gVfAdapter, TotalsCountEachWrapOnceWhateverTheFramePathAdded) {
  using namespace sim::lan10g_vf;
  constexpr std::uint32_t kBelowWrap = 0x10;
  for (const bool read_first : {true, false}) {
    SCOPED_TRACE(read_first ? "read before the frame" : "read only after it");
    FitParent();
    for (const std::uint32_t counter : {kPacketsReceived, kPacketsTransmitted}) {
      nic_->SetVfCounter(kOpenedVf, counter, 0xFFFFFFFF);
    }
    for (const std::uint32_t counter : {kOctetsReceived, kOctetsTransmitted}) {
      nic_->SetVfCounter(kOpenedVf, counter, 0u - kBelowWrap);
    }
    ASSERT_NO_FATAL_FAILURE(OpenVfLoopedBack());
    if (read_first) EXPECT_EQ(Counter(vf_, 79), 0u - kBelowWrap);
    const std::vector<std::uint8_t> frame = FrameToItself();
    std::vector<std::uint8_t> received;
    ASSERT_EQ(SendAndReceive(frame, &received), HWL_SUCCESS);

    const std::uint64_t packets = 0x100000000;
    const std::uint64_t octets = 0x100000000 + frame.size() - kBelowWrap;
    const struct {
      std::uint32_t index;
      std::uint64_t value;
    } kRows[] = {{58, packets}, {80, packets}, {61, packets}, {81, packets},
                 {62, octets},  {79, octets},  {63, octets}};
    for (int reading = 0; reading < 2; ++reading) {  // a second reading counts no wrap again
      std::array<std::uint64_t, LAN10G_STATISTICS_COUNT> block{};
      ASSERT_EQ(HwlGetStatistics(vf_, block.data(), sizeof(block)), HWL_SUCCESS);
      for (const auto& row : kRows) EXPECT_EQ(block[row.index], row.value) << "counter " << row.index;
    }
  }
}

TEST_F(Lan10gVfAdapter, StatisticsBufferAndTheReducedPlatform) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  std::vector<std::uint64_t> block(LAN10G_STATISTICS_COUNT + 1, 0xEEEEEEEEEEEEEEEE);
  const std::uint32_t bytes = LAN10G_STATISTICS_COUNT * 8;
  EXPECT_EQ(_HwlLan10gVirtGetStatistics(vf_, nullptr, bytes), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetStatistics(vf_, block.data(), bytes - 1), status::kNotEnoughSpace);
  EXPECT_EQ(block[0], 0xEEEEEEEEEEEEEEEEu) << "nothing copied";
  EXPECT_EQ(HwlGetStatistics(vf_, block.data(), bytes + 8), HWL_SUCCESS);
  EXPECT_EQ(block[LAN10G_STATISTICS_COUNT], 0xEEEEEEEEEEEEEEEEu) << "1600 bytes and no more";

  // Every VF's shared code calls itself a reduced platform, yet its counters count.
  nic_->SetVfCounter(kOpenedVf, sim::lan10g_vf::kPacketsReceived, 500);
  ASSERT_EQ(vf_context_->Hw.mac.reduced_platform, 1);
  EXPECT_EQ(Counter(vf_, 58), 500u);
  // On an emulation platform (the parent's flag) there are none: the totals
  // are the frame path's own counts.
  Lan10gContext(vf_->ParentAdapter)->Hw.mac.reduced_platform = 1;
  vf_context_->Statistics[61] = 7;
  vf_context_->Statistics[58] = 9;
  EXPECT_EQ(Counter(vf_, 81), 7u);
  EXPECT_EQ(Counter(vf_, 80), 9u);
  EXPECT_EQ(Counter(vf_, 58), 9u);
}

// ---- mailbox ----------------------------------------------------------------------------------------

TEST_F(Lan10gVfAdapter, MailboxSendWaitsForTheParentsAcknowledgement) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  sim::Mailbox& mailbox = *nic_->mailbox;
  Parent().script.refuse_before_reset = false;
  Parent().script.answers = {{.kind = 0xCAFE, .answer = sim::MailboxAnswer::kTake}};
  HwlSetDebugMask(LAN10G_TRACE_INIT);
  (void)TakeTrace();
  std::array<std::uint32_t, 3> hello = {kOpenedVf | 2u << 16, 0x0000CAFE, 0x12345678};
  EXPECT_EQ(HwlSendMailboxMessage(vf_, hello.data()), HWL_SUCCESS);
  EXPECT_EQ(mailbox.Words(kOpenedVf)[0], 0x0000CAFEu);
  EXPECT_EQ(mailbox.Words(kOpenedVf)[1], 0x12345678u);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "VF Sending Msg: Size = 2\t Data = 0000cafe"));
  EXPECT_TRUE(Traced(trace, "Waiting for ACK"));
  EXPECT_TRUE(Traced(trace, "Status = 00000000"));
  HwlSetDebugMask(0);

  // A message as long as the mailbox lands whole in the parent's words for this VF.
  std::array<std::uint32_t, 17> longest{kOpenedVf | 16u << 16, 0xCAFE};
  for (std::uint32_t i = 1; i < 16; ++i) longest[1 + i] = 0x200 + i;
  EXPECT_EQ(HwlSendMailboxMessage(vf_, longest.data()), HWL_SUCCESS);
  for (std::uint32_t i = 1; i < 16; ++i) EXPECT_EQ(mailbox.Words(kOpenedVf)[i], 0x200 + i) << i;

  // A parent that never acknowledges: every check, 5 ms apart.
  gLan10gModulePolls.VfMailboxAck = 4;
  Parent().script.silent = true;
  const std::uint64_t sent = mailbox.counters().vf_messages;
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlSendMailboxMessage(vf_, hello.data()), status::kTimeoutError);
  EXPECT_GE(machine_.clock.Now() - before, 4 * 5 * sim::kMillisecond);
  EXPECT_EQ(mailbox.counters().vf_messages, sent + 1);

  // Bad records: nothing sent, nothing read past them.
  std::array<std::uint32_t, 1> empty_size_17 = {kOpenedVf | 17u << 16};
  EXPECT_EQ(HwlSendMailboxMessage(vf_, empty_size_17.data()), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gVirtSendMailboxMessage(vf_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(mailbox.counters().vf_messages, sent + 1);
}

TEST_F(Lan10gVfAdapter, MailboxReceiveTakesAPendingMessageWithinTheMailbox) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  sim::MailboxResponder& responder = Parent();
  gLan10gModulePolls.VfMailboxMessage = 3;
  std::vector<std::uint32_t> message(1 + 40, 0xEEEEEEEE);

  message[0] = kOpenedVf | 2u << 16;
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlReceiveMailboxMessage(vf_, message.data()), status::kTimeoutError) << "nothing pending";
  EXPECT_GE(machine_.clock.Now() - before, 3 * sim::kMillisecond);
  EXPECT_EQ(message[1], 0xEEEEEEEEu);

  std::vector<std::uint32_t> posted(16);
  for (std::uint32_t i = 0; i < 16; ++i) posted[i] = 0x100 + i;
  responder.Post(kOpenedVf, posted);
  // A size past the mailbox's 16 words reads those 16 and nothing beyond.
  message[0] = kOpenedVf | 40u << 16;
  EXPECT_EQ(HwlReceiveMailboxMessage(vf_, message.data()), HWL_SUCCESS);
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(message[1 + i], 0x100 + i) << i;
  EXPECT_EQ(message[17], 0xEEEEEEEEu);

  // A message the parent keeps the buffer of cannot be read: not a success.
  responder.Post(kOpenedVf, {0xABCD});
  responder.HoldBuffers(true);
  message[0] = kOpenedVf | 1u << 16;
  message[1] = 0xEEEEEEEE;
  EXPECT_EQ(HwlReceiveMailboxMessage(vf_, message.data()), status::kTimeoutError);
  EXPECT_EQ(message[1], 0xEEEEEEEEu);
  responder.HoldBuffers(false);
  EXPECT_EQ(_HwlLan10gVirtReceiveMailboxMessage(vf_, nullptr), HWL_INVALID_PARAMETER);
}

// ---- the parent's indirect window -------------------------------------------------------------------

TEST_F(Lan10gVfAdapter, IndirectAccessReachesOnlyThisVfsRegisters) {
  ASSERT_NO_FATAL_FAILURE(OpenVf(kOpenedVf));
  auto word_of = [&](std::uint32_t vf, std::uint32_t reg) {
    EXPECT_EQ(HwlWriteMacRegister32(vf_->ParentAdapter, 0x11088, 0x80000000 | vf << 16 | reg << 2), HWL_SUCCESS);
    const std::uint32_t value = HwlReadRegister32(vf_->ParentAdapter, 0x1108C);
    EXPECT_EQ(HwlWriteMacRegister32(vf_->ParentAdapter, 0x11088, 0), HWL_SUCCESS);
    return value;
  };
  EXPECT_EQ(_HwlLan10gVirtWriteIndirect(vf_, 1, 0x55AA), HWL_SUCCESS);
  EXPECT_EQ(Register(0x11088), 0u) << "the window closed again";
  EXPECT_EQ(word_of(kOpenedVf, 1), 0x55AAu);
  EXPECT_EQ(word_of(kOpenedVf + 1, 1), 0u);
  std::uint32_t value = 0;
  EXPECT_EQ(_HwlLan10gVirtReadIndirect(vf_, 1, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x55AAu);

  // A register past the index field would spill into the VF number: VF 1's
  // register 0x8001 is VF 3's register 1.
  EXPECT_EQ(_HwlLan10gVirtWriteIndirect(vf_, 0x8001, 0x77), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gVirtReadIndirect(vf_, 0x8001, &value), HWL_INVALID_PARAMETER);
  EXPECT_EQ(word_of(3, 1), 0u);
  EXPECT_EQ(_HwlLan10gVirtReadIndirect(vf_, 1, nullptr), HWL_INVALID_PARAMETER);
}

}  // namespace
}  // namespace lan10g_test
