// The queue-engine 10-gigabit model driven as software drives it: the sample
// board's two functions on one set of registers, the EEPROM's word
// controller, the indirect windows, port status and statistics, the queue
// engine bringing up and tearing down a function's queues, frames both ways,
// CQ credits, the faults, and the `lan10o` kind's keys.
#include "sim/devices/lan10o/lan10o.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/hardware/dma.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/quilmet_run.h"

namespace {

using namespace sim::lan10o;

std::string Entry(int function, const std::string& extra) {
  return "[[adapter]]\nbus = 3\ndevice = 0\nfunction = " + std::to_string(function) +
         "\nmodel = \"lan10o\"\ndevice_id = 0x1E10\n" + extra;
}

// The sample machine, or a description of the test's.
struct Rig {
  explicit Rig(const std::string& description = "") {
    const std::string error = description.empty()
                                  ? test::LoadSampleMachine(machine, "lan10o.toml")
                                  : machine.LoadDescription(description, (machine.files.cwd / "m.toml").string());
    EXPECT_EQ(error, "");
    nic = machine.adapter<sim::Lan10o>(sim::Pci::Key(3, 0, 0));
    second = machine.adapter<sim::Lan10o>(sim::Pci::Key(3, 0, 1));
  }
  ~Rig() {
    for (const sim::DmaBlock& block : blocks) machine.dma.Free(block.host);
  }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic->registers().Read(offset, 4)); }
  void Write(std::uint32_t offset, std::uint32_t value) { nic->registers().Write(offset, value, 4); }
  void Wait(std::uint64_t us) { machine.clock.AdvanceTo(machine.clock.Now() + us * sim::kMicrosecond); }
  std::uint32_t Status(std::uint32_t f) { return nic->ReadIndirect(EngineStatus(f), f); }

  sim::DmaBlock Block(std::size_t bytes) {
    blocks.push_back(*machine.dma.Allocate(bytes, 4096));
    std::memset(blocks.back().host, 0, bytes);
    return blocks.back();
  }
  static std::uint32_t* Words(const sim::DmaBlock& block, std::size_t at = 0) {
    return static_cast<std::uint32_t*>(block.host) + at;
  }
  static std::uint64_t Qword(const sim::DmaBlock& block, std::size_t at) {
    std::uint64_t value;
    std::memcpy(&value, static_cast<std::uint8_t*>(block.host) + at, 8);
    return value;
  }

  // Function f's queues, as software would have them.
  struct Queues {
    sim::DmaBlock context, wqes, control_cq, event_queue, nic_cq, nic_context, send, receive, frames;
    std::uint32_t producer = 0;
  };

  // Posts a control WQE on function f's control QP and runs it.
  void Post(std::uint32_t f, Queues& q, std::vector<std::uint32_t> words) {
    words.resize(16);
    std::memcpy(Words(q.wqes, 16 * q.producer), words.data(), 64);
    q.producer = (q.producer + 1) % 32;
    Write(kWqeDoorbell, f | kSendQueue | 1u << 24);
    Wait(1000);
  }
  static std::vector<std::uint32_t> Address(std::uint32_t word0, std::uint32_t word1, std::uint64_t context,
                                            std::uint64_t ring, std::uint64_t tag = 0) {
    return {word0,
            word1,
            static_cast<std::uint32_t>(context),
            static_cast<std::uint32_t>(context >> 32),
            0,
            0,
            static_cast<std::uint32_t>(ring),
            static_cast<std::uint32_t>(ring >> 32),
            static_cast<std::uint32_t>(tag),
            static_cast<std::uint32_t>(tag >> 32)};
  }
  static constexpr std::uint64_t kControlTag = 0x1234560, kNicTag = 0x1234570;

  // The start sequence on function f, every step checked.
  Queues Bring(std::uint32_t f) {
    Queues q{Block(16), Block(2048), Block(32 * 32), Block(256),      Block(66 * 16),
             Block(24), Block(2048), Block(2048),    Block(32 * 4096)};
    Words(q.context)[0] = 0x400;
    std::memcpy(Words(q.context, 2), &q.wqes.physical, 8);
    nic->WriteIndirect(ContextHigh(f), static_cast<std::uint32_t>(q.context.physical >> 32), f);
    nic->WriteIndirect(ContextLow(f), static_cast<std::uint32_t>(q.context.physical), f);
    EXPECT_EQ(Status(f) & kControlQpReady, kControlQpReady);
    Post(f, q, Address(kCreateCq | 0x400 | 32 << 16, f | f << 16, 0xC0, q.control_cq.physical, kControlTag));
    EXPECT_EQ(Status(f) & kControlCqCreated, kControlCqCreated);
    EXPECT_EQ(Qword(q.control_cq, 24), 0u) << "no CQE for the control CQ";
    Write(kCqDoorbell, kCqDoorbellSet | 32 << 16 | f);
    Post(f, q, Address(kCreateEq | 0x4000 | f << 8, 32, 0xE0, q.event_queue.physical));
    EXPECT_EQ(Status(f) & kEventQueueCreated, kEventQueueCreated);
    EXPECT_EQ(Words(q.control_cq)[7], 0x80000116u);
    EXPECT_EQ(Words(q.control_cq)[2], 0xE0u) << "the WQE's context echoed";
    EXPECT_EQ(Qword(q.event_queue, 0), 0u) << "no event for the event queue";
    Post(f, q, Address(kCreateCq | 0x400 | 66 << 16, NicId(f) | f << 16, 0xC1, q.nic_cq.physical, kNicTag));
    EXPECT_EQ(Words(q.control_cq, 8)[7], 0x80000103u);
    EXPECT_EQ(Qword(q.event_queue, 0), 1ull << 63 | kControlTag);
    Words(q.nic_context)[0] = 0x500 | f << 12;
    std::memcpy(Words(q.nic_context, 2), &q.send.physical, 8);
    std::memcpy(Words(q.nic_context, 4), &q.receive.physical, 8);
    Post(f, q, Address(0x200000 | 0x50000 | 0x8000, NicId(f), 0xC2, q.nic_context.physical));
    EXPECT_EQ(Words(q.control_cq, 16)[7], 0x80000100u);
    EXPECT_EQ(Words(q.control_cq, 16)[5], NicId(f));
    EXPECT_EQ(Words(q.control_cq, 16)[6], 0u);
    EXPECT_EQ(Qword(q.event_queue, 8), 1ull << 63 | kControlTag);
    const sim::Lan10oQueueState state = nic->board().Queues(f);
    EXPECT_TRUE(state.control_qp && state.control_cq && state.event_queue && state.nic_cq && state.nic_qp);
    EXPECT_EQ(state.control_cq_credits, 29u) << "32 given, three used";
    EXPECT_EQ(state.nic_cq_credits, 0u) << "until software gives some";
    return q;
  }

  sim::Machine machine;
  sim::Lan10o* nic = nullptr;
  sim::Lan10o* second = nullptr;
  std::vector<sim::DmaBlock> blocks;
};

TEST(SimLan10o, TheSampleBoardsFunctionsShareOneSetOfRegistersAndTheirVendorIsTheKinds) {
  Rig board;
  ASSERT_NE(board.nic, nullptr);
  ASSERT_NE(board.second, nullptr);
  sim::Pci& pci = board.machine.pci();
  for (const std::uint32_t key : {sim::Pci::Key(3, 0, 0), sim::Pci::Key(3, 0, 1), sim::Pci::Key(4, 0, 0)}) {
    EXPECT_EQ(pci.ConfigRead(key, 0x00, 2), kVendor);
    EXPECT_EQ(pci.ConfigRead(key, 0x08, 4) >> 8, 0x020000u);
  }
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(3, 0, 0), sim::kPciHeaderType, 1), sim::kPciMultiFunction);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(3, 0, 1), sim::kPciHeaderType, 1), sim::kPciMultiFunction);
  EXPECT_EQ(pci.ConfigRead(sim::Pci::Key(4, 0, 0), sim::kPciHeaderType, 1), 0u);
  EXPECT_EQ(&board.second->board(), &board.nic->board());
  EXPECT_EQ(board.second->function(), 1u);

  // Through each function's BAR: a write through one reads back through the other.
  const std::uint64_t bar0 = pci.ConfigRead(sim::Pci::Key(3, 0, 0), 0x10, 4) & ~0xFull;
  const std::uint64_t bar1 = pci.ConfigRead(sim::Pci::Key(3, 0, 1), 0x10, 4) & ~0xFull;
  ASSERT_NE(bar0, bar1);
  board.machine.memory.Write(bar1 + kPortControl, 0x1D, 4);
  EXPECT_EQ(board.machine.memory.Read(bar0 + kPortControl, 4), 0x1Du);
  EXPECT_EQ(board.nic->log().back().offset, kPortControl);

  // The EEPROM is the board's; the other board's is blank.
  EXPECT_EQ(board.nic->eeprom()[0], 0x0083);
  EXPECT_EQ(board.nic->eeprom()[89 + 5], 0x023E) << "the station address in section 2";
  auto* blank = board.machine.adapter<sim::Lan10o>(sim::Pci::Key(4, 0, 0));
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->eeprom(), std::vector<std::uint16_t>(kEepromWords, 0xFFFF));
  EXPECT_NE(&blank->board(), &board.nic->board());
}

TEST(SimLan10o, TheEepromControllerRunsWordCommandsAndStaysBusyItsTime) {
  Rig board(Entry(0, "eeprom = {busy_us = 30}\n"));
  board.nic->eeprom()[7] = 0xBEEF;
  board.Write(kEepromCommand, 7 | kEepromRead);
  EXPECT_EQ(board.Read(kEepromCommand) & kEepromRead, kEepromRead);
  EXPECT_EQ(board.Read(kEepromData), 0xBEEFu);
  board.Wait(20);
  EXPECT_EQ(board.Read(kEepromCommand) & kEepromRead, kEepromRead) << "30 us";
  board.Wait(10);
  EXPECT_EQ(board.Read(kEepromCommand) & kEepromRead, 0u);

  board.Write(kEepromData, 0x1234);
  board.Write(kEepromCommand, 1023 | kEepromWrite);
  board.Wait(30);
  EXPECT_EQ(board.Read(kEepromCommand) & kEepromWrite, 0u);
  EXPECT_EQ(board.nic->eeprom()[1023], 0x1234);
  // A word past the part reads erased and takes nothing.
  board.Write(kEepromCommand, 1024 | kEepromWrite);
  board.Write(kEepromCommand, 1024 | kEepromRead);
  EXPECT_EQ(board.Read(kEepromData), 0xFFFFu);
  EXPECT_EQ(board.nic->eeprom().size(), kEepromWords);

  Rig stuck(Entry(0, "eeprom = {stuck = true}\n"));
  stuck.Write(kEepromCommand, kEepromRead);
  stuck.Wait(1000000);
  EXPECT_EQ(stuck.Read(kEepromCommand) & kEepromRead, kEepromRead);
}

TEST(SimLan10o, WindowsReachThePortRegistersWhoseStatusFollowsTheLinkAndWhoseCountersClearWhenRead) {
  Rig board;
  sim::Lan10o& nic = *board.nic;
  // Window 1 and window 0 reach the same registers; the reset status reads ready.
  nic.WriteIndirect(0x2000 + PortBlock(1), 1, 1);
  EXPECT_EQ(nic.ReadIndirect(0x2200, 0), 1u);
  EXPECT_EQ(nic.ReadIndirect(kResetStatus), kResetReady);
  EXPECT_EQ(nic.ReadIndirect(0x7FFF0), 0u) << "past the registers";
  EXPECT_EQ(nic.ReadIndirect(0x2A00, 1), kLinkUpStatus);
  EXPECT_EQ(nic.ReadIndirect(0x2A0C, 1), kLinkUpLanes);
  // Holding port 1 in reset takes its link, not port 0's.
  nic.WriteIndirect(kPortReset + PortBlock(1), 1, 1);
  EXPECT_EQ(nic.ReadIndirect(0x2A00, 1), 0u);
  EXPECT_EQ(nic.ReadIndirect(kPortStatus), kLinkUpStatus);
  nic.WriteIndirect(kPortReset + PortBlock(1), 0, 1);
  EXPECT_EQ(nic.ReadIndirect(0x2A0C, 1), kLinkUpLanes);

  Rig unplugged(Entry(0, "link = {plugged = false}\n"));
  EXPECT_EQ(unplugged.nic->ReadIndirect(kPortStatus), 0u);
  EXPECT_EQ(unplugged.nic->ReadIndirect(kPortLink), 0u);

  nic.indirect().Set(kTxUnicast, 5);
  EXPECT_EQ(nic.ReadIndirect(kTxUnicast), 5u);
  EXPECT_EQ(nic.ReadIndirect(kTxUnicast), 0u);
  nic.WriteIndirect(kTxUnicast, 9);
  EXPECT_EQ(nic.ReadIndirect(kTxUnicast), 0u) << "read-only";
}

TEST(SimLan10o, TheEngineBringsUpAFunctionsQueuesPassesFramesBothWaysAndTearsThemDown) {
  for (const std::uint32_t f : {0u, 1u}) {
    SCOPED_TRACE(f);
    Rig board;
    Rig::Queues q = board.Bring(f);
    board.Write(kCqDoorbell, kCqDoorbellSet | 66u << 16 | NicId(f));

    // 30 receive WQEs, then a frame sent: it goes out, the echo comes back into receive WQE 0.
    for (std::uint32_t i = 0; i < 32; ++i) {
      std::uint32_t* wqe = Rig::Words(q.receive, 16 * i);
      wqe[0] = 4096;
      const std::uint64_t buffer = q.frames.physical + 4096ull * i;
      std::memcpy(wqe + 2, &buffer, 8);
    }
    board.Write(kWqeDoorbell, 30u << 24 | NicId(f));
    sim::DmaBlock out = board.Block(4096);
    std::vector<std::uint8_t> frame(60, 0x5A);
    frame[0] = 0x02;
    std::memcpy(out.host, frame.data(), frame.size());
    std::uint32_t* send = Rig::Words(q.send);
    send[0] = 0x80000000;
    send[1] = 60;
    send[3] = 60 << 16;
    std::memcpy(send + 6, &out.physical, 8);
    board.Write(kWqeDoorbell, 1u << 24 | kSendQueue | NicId(f));

    sim::Lan10o& port = f == 0 ? *board.nic : *board.second;
    EXPECT_EQ(port.wire().frames_sent, 1u);
    EXPECT_EQ(Rig::Words(q.nic_cq)[3], kCqeValid | kNicCqeTransmit | 60);
    EXPECT_EQ(Rig::Words(q.nic_cq, 4)[3], kCqeValid | 60) << "the echo";
    EXPECT_EQ(std::memcmp(q.frames.host, frame.data(), 60), 0);
    EXPECT_EQ(Rig::Qword(q.event_queue, 16), 1ull << 63 | Rig::kNicTag);
    EXPECT_EQ(Rig::Qword(q.event_queue, 24), 1ull << 63 | Rig::kNicTag);
    EXPECT_EQ(board.nic->board().Queues(f).receives_posted, 29u);
    EXPECT_EQ(port.ReadIndirect(kTxUnicast + PortBlock(f)), 1u);
    EXPECT_EQ(port.ReadIndirect(kRxOctets + PortBlock(f)), 60u);
    EXPECT_EQ(port.ReadIndirect(kTxUnicast + PortBlock(1 - f)), 0u) << "the other port's counters";

    // A frame too long for a send, and one longer than the receive buffer.
    send = Rig::Words(q.send, 16);
    send[1] = 4097;
    board.Write(kWqeDoorbell, 1u << 24 | kSendQueue | NicId(f));
    EXPECT_EQ(Rig::Words(q.nic_cq, 8)[3], kCqeValid | kNicCqeTransmit | 1u << 16);
    EXPECT_EQ(port.wire().frames_sent, 1u);
    std::vector<std::uint8_t> big(5000, 1);
    port.wire().Inject({.bytes = big});
    EXPECT_EQ(port.ReadIndirect(kRxOversize + PortBlock(f)), 1u);

    // Tear down as software does: NIC QP, NIC CQ, control CQ, event queue.
    board.Post(f, q, Rig::Address(2 | 0x50000, NicId(f), 0xD0, q.nic_context.physical));
    EXPECT_EQ(Rig::Words(q.control_cq, 24)[7], 0x80000102u);
    board.Post(f, q, Rig::Address(5 | 0x400 | 0x200000, NicId(f) | f << 16, 0xD1, q.nic_cq.physical));
    EXPECT_EQ(Rig::Words(q.control_cq, 32)[7], 0x80000105u);
    board.Post(f, q, Rig::Address(5 | 0x400 | 0x200000, f | f << 16, 0xD2, q.control_cq.physical));
    board.Post(f, q, Rig::Address(0x18 | f << 8, 32, 0xD3, q.event_queue.physical));
    EXPECT_EQ(board.Status(f), kControlQpReady);
    const sim::Lan10oQueueState state = board.nic->board().Queues(f);
    EXPECT_FALSE(state.control_cq || state.event_queue || state.nic_cq || state.nic_qp);
    // The port reset drops the rest.
    port.WriteIndirect(kPortReset + PortBlock(f), 1, f);
    EXPECT_FALSE(board.nic->board().Queues(f).control_qp);
    EXPECT_EQ(board.Status(f), 0u);
  }
}

TEST(SimLan10o, FramesWithoutAReceiveWqeOrWithABadCheckSequenceAreCountedAndDropped) {
  Rig board;
  Rig::Queues q = board.Bring(0);
  board.Write(kCqDoorbell, kCqDoorbellSet | 66u << 16 | NicId(0));
  std::uint32_t* wqe = Rig::Words(q.receive);
  wqe[0] = 4096;
  std::memcpy(wqe + 2, &q.frames.physical, 8);
  sim::Lan10o& nic = *board.nic;
  const std::vector<std::uint8_t> frame(64, 0x02);
  nic.wire().Inject({.bytes = frame});
  EXPECT_EQ(nic.ReadIndirect(kRxNoBuffer), 1u) << "no receive WQE posted yet";
  board.Write(kWqeDoorbell, 1u << 24 | NicId(0));
  nic.wire().Inject({.bytes = frame, .crc_error = true});
  EXPECT_EQ(nic.ReadIndirect(kRxCrcErrors), 1u);
  EXPECT_EQ(Rig::Words(q.nic_cq)[3], 0u);
  // Lost NIC completions: the frame lands in the buffer, no CQE or event says so.
  nic.faults().lost_nic_completions = true;
  nic.wire().Inject({.bytes = frame});
  EXPECT_EQ(static_cast<std::uint8_t*>(q.frames.host)[63], 0x02);
  EXPECT_EQ(Rig::Words(q.nic_cq)[3], 0u);
  EXPECT_EQ(Rig::Qword(q.event_queue, 16), 0u);
  EXPECT_EQ(nic.ReadIndirect(kRxUnicast), 1u);
  EXPECT_EQ(board.nic->board().Queues(0).receives_posted, 0u);
}

TEST(SimLan10o, ControlWqesWrapCreditsRunOutAndBadIdsAnswerAnErrorWord) {
  Rig board;
  Rig::Queues q = board.Bring(0);
  // An id that is not the function's, and a NIC QP context of the other function.
  board.Post(0, q, Rig::Address(0x200000 | 0x50000 | 0x8000, NicId(1), 0xC3, q.nic_context.physical));
  EXPECT_EQ(Rig::Words(q.control_cq, 24)[6], kErrorBadId);
  Rig::Words(q.nic_context)[0] = 0x500 | 1 << 12;
  board.Post(0, q, Rig::Address(0x200000 | 0x50000 | 0x8000, NicId(0), 0xC4, q.nic_context.physical));
  EXPECT_EQ(Rig::Words(q.control_cq, 32)[6], kErrorBadContext);
  // The WQE ring's producer and the CQ wrap from 31 to 0 while each entry is given back.
  ASSERT_EQ(q.producer, 6u);
  for (std::uint32_t i = q.producer; i < 32 + 3; ++i) {
    board.Post(0, q, Rig::Address(0x200000 | 0x50000 | 0x8000, NicId(1), 0x100 + i, 0));
    board.Write(kCqDoorbell, kCqDoorbellSet | 1u << 16 | 0);
  }
  EXPECT_EQ(Rig::Words(q.control_cq, 0)[2], 0x100u + 33) << "slot 0 written again after the wrap";
  EXPECT_EQ(board.nic->board().Queues(0).control_cq_credits, 27u);
  board.Write(kCqDoorbell, 5u << 16 | 0);  // without bit 29: nothing given
  EXPECT_EQ(board.nic->board().Queues(0).control_cq_credits, 27u);
}

TEST(SimLan10o, FaultsGiveErrorWordsWrongTagsLostCompletionsAndStuckStatusBits) {
  struct Case {
    const char* name;
    sim::Lan10oFaults faults;
    std::uint32_t error;  // the NIC CQ create's CQE
    std::uint64_t event;
  } const kCases[] = {
      {"error word", {.error_opcodes = 1u << kCreateCq}, kErrorInjected, 1ull << 63 | Rig::kControlTag},
      {"wrong tag", {.wrong_tag_opcodes = 1u << kCreateCq}, 0, 1ull << 63 | (Rig::kControlTag + 1)},
      {"lost", {.lost_opcodes = 1u << kCreateCq}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig board;
    Rig::Queues q = board.Bring(0);
    board.nic->faults() = c.faults;
    board.Post(0, q, Rig::Address(kCreateCq | 0x400 | 66 << 16, NicId(0), 0xC5, q.nic_cq.physical, 0x99));
    const bool lost = c.faults.lost_opcodes != 0;
    EXPECT_EQ(Rig::Words(q.control_cq, 24)[7], lost ? 0u : 0x80000103u);
    EXPECT_EQ(Rig::Words(q.control_cq, 24)[6], c.error);
    EXPECT_EQ(Rig::Qword(q.event_queue, 16), c.event);
  }

  Rig board;
  board.nic->faults().stuck_status = kControlQpReady;
  sim::DmaBlock context = board.Block(16);
  Rig::Words(context)[0] = 0x400;
  board.nic->WriteIndirect(ContextLow(0), static_cast<std::uint32_t>(context.physical));
  EXPECT_EQ(board.Status(0), 0u);
  board.nic->faults().stuck_status = 0;
  Rig::Words(context)[0] = 0x401;  // not a control QP context
  board.nic->WriteIndirect(ContextLow(0), static_cast<std::uint32_t>(context.physical));
  EXPECT_EQ(board.Status(0), 0u);
}

TEST(SimLan10o, TheKindRefusesAFunctionOneWithoutItsBoardAndTheBoardsKeysOffFunctionZero) {
  struct Case {
    const char* name;
    std::string description;
    const char* error;
  } const kCases[] = {
      {"function 1 of a one-function board", Entry(1, ""), "needs functions = 2"},
      {"function 2", Entry(2, "functions = 2\n"), "functions 0 and 1 only"},
      {"the EEPROM on function 1", Entry(0, "functions = 2\n") + Entry(1, "functions = 2\neeprom = {}\n"),
       "given on its function 0"},
      {"the flash on function 1", Entry(0, "functions = 2\n") + Entry(1, "functions = 2\nflash = {}\n"),
       "given on its function 0"},
      {"the faults on function 1", Entry(0, "functions = 2\n") + Entry(1, "functions = 2\nfaults = {}\n"),
       "given on its function 0"},
      {"a status bit the engine has not", Entry(0, "faults = {stuck_status = 0x101}\n"), "a mask of 0x100"},
      {"an opcode past six bits", Entry(0, "faults = {lost_opcodes = [3, 64]}\n"), "lost_opcodes[1]"},
      {"no other function", Entry(0, "functions = 2\n"), "where the description places no adapter"},
      {"three functions", Entry(0, "functions = 3\n"), "functions"},
      {"another kind at function 1",
       Entry(0, "functions = 2\n") +
           "[[adapter]]\nbus = 3\ndevice = 0\nfunction = 1\nmodel = \"fe100\"\ndevice_id = 0x0D00\n",
       "is no lan10o"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sim::Machine machine;
    const std::string error = machine.LoadDescription(c.description, (machine.files.cwd / "m.toml").string());
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
