// Flash through the FLSW registers, driven through the adapter's flash
// entries against the simulated FLSW engine: the register primitives, single
// transfers, region erase, data and whole-flash reads, data and region
// writes, flash ownership around writes and erases, and the ready timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_flash_i.h"
#include "hwl_polls_i.h"
#include "sim/devices/flash_parts/flsw_engine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/flash_adapter.h"
#include "support/open_adapter.h"
#include "support/operations_guard.h"
#include "support/pci_machines.h"
#include "support/statuses.h"

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using sim::FlswCommand;
namespace flsw = sim::flsw;
constexpr std::uint32_t kFlashSize = 0x10000;
constexpr std::uint16_t kFlashId = 0x1F45;
constexpr HWL_DEBUG_MASK kFlswTraces = 0x890000;

constexpr std::uint32_t CommandField(std::uint32_t command) { return command << flsw::kCommandShift; }

std::vector<std::uint8_t> gProgress;
void RecordProgress(std::uint8_t percent) { gProgress.push_back(percent); }

class FlswFlashTest : public test::OpenAdapterTest {
 protected:
  FlswFlashTest() : OpenAdapterTest(test::kAdapterAt4_0_1) {}

  void SetUp() override {
    flash_.emplace(machine_, adapter_);
    flash_->ConnectFlsw(engine_);
    flash_->UseFlswOperations();
    adapter_->FlashInfo.FlashId = kFlashId;
    gProgress.clear();
    HwlSetDebugMask(kFlswTraces);
  }

  // The flash entries go before the adapter does.
  void TearDown() override {
    EXPECT_FALSE(flash_->ownership_held) << "ownership kept after the operation returned";
    EXPECT_EQ(flash_->unowned_flsw_writes, 0) << "flash changed without ownership";
    flash_.reset();
    OpenAdapterTest::TearDown();
  }

  // A flash whose every byte differs from its neighbours' and from blank.
  void FillPattern() {
    for (std::uint32_t i = 0; i < kFlashSize; ++i) engine_.memory()[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }

  std::vector<std::uint32_t> CommandsOf(std::uint32_t command) const {
    std::vector<std::uint32_t> addresses;
    for (const FlswCommand& c : engine_.commands) {
      if (c.command == command) addresses.push_back(c.address);
    }
    return addresses;
  }

  sim::FlswEngine engine_{kFlashSize};
  std::optional<test::FlashAdapter> flash_;
};

// ---- register primitives -----------------------------------------------------------------
using FlswFlashPrimitives = FlswFlashTest;

TEST_F(FlswFlashPrimitives, WaitReadyNeedsDoneWithoutBusyAndReportsTheFlag) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> controls;  // what the control register reads, in turn
    bool flag;
  };
  const Case cases[] = {
      {"ready at once", {flsw::kDone}, false},
      {"busy, then neither, then done and busy, then ready", {flsw::kBusy, 0, flsw::kDone | flsw::kBusy, flsw::kDone},
       false},
      {"bit 31 with busy clear", {flsw::kDone | 0x80000000}, true},
      {"bit 31 while busy is not the flag", {flsw::kBusy | 0x80000000, flsw::kDone}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t next = 0;
    flash_->registers.OnRead(test::kFlswControl, [&](sim::RegisterFile& file, std::uint32_t offset) {
      file.Set(offset, c.controls[std::min(next++, c.controls.size() - 1)]);
    });
    const std::uint64_t start = machine_.clock.Now();
    bool flag = !c.flag;
    EXPECT_EQ(_HwlFlswWaitReady(adapter_, &flag), HWL_SUCCESS);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(next, c.controls.size()) << "polled until ready, not further";
    // 1 us between polls; the driver's delay requests add a little of their own.
    const std::uint64_t waited = machine_.clock.Now() - start;
    EXPECT_GE(waited, (c.controls.size() - 1) * sim::kMicrosecond);
    EXPECT_LT(waited, c.controls.size() * sim::kMicrosecond);
  }
}

TEST_F(FlswFlashPrimitives, CommandsAndCountsOutsideTheirFieldsAreRefused) {
  const std::uint64_t writes = flash_->window.writes;
  EXPECT_EQ(_HwlFlswIssueCommand(adapter_, CommandField(flsw::kRead) | flsw::kAccepted, 0), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlFlswIssueCommand(adapter_, CommandField(0x10), 0), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlFlswIssueCommand(adapter_, CommandField(flsw::kErase), 0x1000000), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlFlswSetByteCount(adapter_, 4096), HWL_INVALID_PARAMETER);
  EXPECT_EQ(flash_->window.writes, writes) << "nothing reached the registers";

  EXPECT_EQ(_HwlFlswSetByteCount(adapter_, 4095), HWL_SUCCESS);
  EXPECT_EQ(engine_.ReadCount(), 4095u);
  EXPECT_EQ(_HwlFlswIssueCommand(adapter_, CommandField(flsw::kRead), 0x1000), HWL_SUCCESS);
  EXPECT_EQ(engine_.commands, (std::vector<FlswCommand>{{flsw::kRead, 0x1000, 4095, true}}));
}

TEST_F(FlswFlashPrimitives, ACommandTheHardwareRejectsIsTracedAndRefused) {
  engine_.faults.rejects = true;
  EXPECT_EQ(_HwlFlswSetByteCount(adapter_, 4), HWL_SUCCESS);
  EXPECT_EQ(_HwlFlswIssueCommand(adapter_, CommandField(flsw::kWrite), 0x200), HWL_INVALID_PARAMETER);
  EXPECT_EQ(Trace(), (Lines{"00080000 Hardware rejected opcode=1000000, addr=200\n"}));
}

// ---- single transfers ----------------------------------------------------------------------
using FlswFlashTransfers = FlswFlashTest;

TEST_F(FlswFlashTransfers, ValuesMoveInTheirOwnWidthAndOnlyWritesTakeOwnership) {
  const Bytes stored = {0x11, 0x22, 0x33, 0x44};
  std::memcpy(&engine_.memory()[0x100], stored.data(), stored.size());
  std::uint8_t byte = 0;
  std::uint16_t word = 0;
  std::uint32_t dword = 0;
  EXPECT_EQ(HwlReadFlash8(adapter_, 0x101, &byte), HWL_SUCCESS);
  EXPECT_EQ(HwlReadFlash16(adapter_, 0x101, &word), HWL_SUCCESS);
  EXPECT_EQ(HwlReadFlash32(adapter_, 0x100, &dword), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x22);
  EXPECT_EQ(word, 0x3322);
  EXPECT_EQ(dword, 0x44332211u);
  EXPECT_TRUE(flash_->ownership.empty()) << "reads take no ownership";

  EXPECT_EQ(HwlWriteFlash8(adapter_, 0x200, 0x5A), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteFlash16(adapter_, 0x300, 0xABCD), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteFlash32(adapter_, 0x400, 0x12345678), HWL_SUCCESS);
  const auto at = [this](std::uint32_t offset, std::size_t length) {
    return Bytes(engine_.memory().begin() + offset, engine_.memory().begin() + offset + length);
  };
  EXPECT_EQ(at(0x200, 2), (Bytes{0x5A, 0xFF}));
  EXPECT_EQ(at(0x300, 3), (Bytes{0xCD, 0xAB, 0xFF}));
  EXPECT_EQ(at(0x400, 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(CommandsOf(flsw::kWrite), (std::vector<std::uint32_t>{0x200, 0x300, 0x400}));
  EXPECT_EQ(engine_.commands.back(), (FlswCommand{flsw::kWrite, 0x400, 4, true}));
  EXPECT_EQ(flash_->ownership, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(engine_.stray_data_accesses, 0u);
}

TEST_F(FlswFlashTransfers, TransfersStayInsideTheFlash) {
  EXPECT_EQ(HwlWriteFlash32(adapter_, kFlashSize - 4, 0x04030201), HWL_SUCCESS);
  EXPECT_EQ(engine_.memory()[kFlashSize - 1], 0x04);
  std::uint32_t dword = 0;
  EXPECT_EQ(HwlReadFlash32(adapter_, kFlashSize - 4, &dword), HWL_SUCCESS);
  EXPECT_EQ(dword, 0x04030201u);

  struct Case {
    const char* name;
    std::uint32_t offset;
  };
  // The last one wraps to a small end in 32 bits.
  for (const Case& c : {Case{"last three bytes", kFlashSize - 3}, Case{"end wrapping past 2^32", 0xFFFFFFFE}}) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    const std::size_t commands = engine_.commands.size();
    const std::size_t ownership = flash_->ownership.size();
    EXPECT_EQ(HwlWriteFlash32(adapter_, c.offset, 0), HWL_INVALID_PARAMETER);
    EXPECT_EQ(HwlReadFlash32(adapter_, c.offset, &dword), HWL_INVALID_PARAMETER);
    EXPECT_EQ(Trace(), Lines(2, "00080000 Error: Trying to write beyond Flash Size"));
    EXPECT_EQ(engine_.commands.size(), commands);
    EXPECT_EQ(flash_->ownership.size(), ownership);
  }
}

TEST_F(FlswFlashTransfers, AFailedWriteGivesOwnershipBack) {
  engine_.faults.rejects = true;
  EXPECT_EQ(HwlWriteFlash16(adapter_, 0x10, 0x1234), HWL_INVALID_PARAMETER);
  EXPECT_EQ(flash_->ownership, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(adapter_->FlashInfo.WriteOwnership, 0);
  EXPECT_EQ(engine_.data_writes, 0u);
}

// ---- region erase --------------------------------------------------------------------------
using FlswFlashErase = FlswFlashTest;

TEST_F(FlswFlashErase, ErasesTheSectorsTheRegionTouches) {
  FillPattern();
  const Bytes before = engine_.memory();
  EXPECT_EQ(HwlEraseFlashRegion(adapter_, 0x1F80, 0x100), HWL_SUCCESS);
  EXPECT_EQ(engine_.erased, (std::vector<std::uint32_t>{0x1000, 0x2000}));
  EXPECT_EQ(engine_.memory()[0x0FFF], before[0x0FFF]);
  EXPECT_EQ(engine_.memory()[0x3000], before[0x3000]);
  EXPECT_EQ(flash_->ownership, (std::vector<std::uint8_t>{1, 0}));
}

TEST_F(FlswFlashErase, GoesInBurstsOfFourSectorsTenMillisecondsApart) {
  const std::uint64_t start = Milliseconds();
  EXPECT_EQ(HwlEraseFlashRegion(adapter_, 0, 9 * flsw::kSectorBytes), HWL_SUCCESS);
  EXPECT_EQ(engine_.erased.size(), 9u);
  EXPECT_EQ(engine_.erased.back(), 0x8000u);
  EXPECT_EQ(flash_->ownership, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(Milliseconds() - start, 20u) << "a pause between bursts, none after the last";
}

TEST_F(FlswFlashErase, RangesPastTheFlashAndRejectedSectorsStopTheErase) {
  struct Case {
    const char* name;
    std::uint32_t offset;
    std::uint32_t size;
    bool rejects;
    Lines trace;
    std::vector<std::uint8_t> ownership;
  };
  const Case cases[] = {
      {"end rounded past the flash", 0xFF80, 0x100, false,
       {"00080000 Region offset: 0000ff80 + Region Size: 00000100 exceeded FlashSize: 00010000\n"}, {}},
      {"end wrapping past 2^32", 0x1000, 0xFFFFF000, false,
       {"00080000 Region offset: 00001000 + Region Size: fffff000 exceeded FlashSize: 00010000\n"}, {}},
      {"sector rejected", 0x1000, 0x2000, true,
       {"00080000 Hardware rejected opcode=2000000, addr=1000\n", "00080000 Cannot erase sector 00001000\n"}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.faults.rejects = c.rejects;
    flash_->ownership.clear();
    ClearTrace();
    EXPECT_EQ(HwlEraseFlashRegion(adapter_, c.offset, c.size), HWL_INVALID_PARAMETER);
    Lines trace = Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "00010000 Entering HwlFlswEraseFlashRegion\n");
    trace.erase(trace.begin());
    std::erase_if(trace, [](const std::string& line) { return line.find("FlashOwnership") != std::string::npos; });
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(flash_->ownership, c.ownership);
    EXPECT_TRUE(engine_.erased.empty());
  }
}

// ---- reads ---------------------------------------------------------------------------------
using FlswFlashRead = FlswFlashTest;

TEST_F(FlswFlashRead, DataReadsTakeWholeDwordsInsideTheFlash) {
  std::uint32_t buffer[4] = {};
  const std::uint64_t accesses = flash_->window.reads + flash_->window.writes;
  EXPECT_EQ(_HwlFlswReadFlashData(adapter_, 0, 6, buffer, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlFlswReadFlashData(adapter_, 0xFFFFFFF8, 16, buffer, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(flash_->window.reads + flash_->window.writes, accesses) << "the hardware was not touched";
}

TEST_F(FlswFlashRead, TheWholeFlashComesIn1023DwordCommands) {
  FillPattern();
  Bytes image(kFlashSize);
  std::uint32_t length = kFlashSize;
  EXPECT_EQ(HwlReadFlashImage(adapter_, image.data(), &length, RecordProgress), HWL_SUCCESS);
  EXPECT_EQ(image, engine_.memory());

  std::vector<FlswCommand> expected;
  for (std::uint32_t at = 0; at < kFlashSize; at += 4092) {
    expected.push_back({flsw::kRead, at, std::min<std::uint32_t>(4092, kFlashSize - at), true});
  }
  EXPECT_EQ(engine_.commands, expected);
  // The share the full commands covered: the short last one adds nothing.
  EXPECT_EQ(gProgress, (std::vector<std::uint8_t>{6, 12, 18, 24, 31, 37, 43, 49, 56, 62, 68, 74, 81, 87, 93, 99, 99}));
  EXPECT_TRUE(flash_->ownership.empty());
}

TEST_F(FlswFlashRead, ABufferShortOfTheFlashGetsTheSizeBack) {
  Bytes image(kFlashSize - 1);
  std::uint32_t length = kFlashSize - 1;
  EXPECT_EQ(HwlReadFlashImage(adapter_, image.data(), &length, nullptr), status::kNotEnoughSpace);
  EXPECT_EQ(length, kFlashSize);
  length = 0x1000000;
  EXPECT_EQ(HwlReadFlashImage(adapter_, nullptr, &length, nullptr), status::kNotEnoughSpace);
  EXPECT_EQ(length, kFlashSize);
  EXPECT_TRUE(engine_.commands.empty());
  EXPECT_EQ(Trace(), Lines(2, "00080000 Entering _HwlFlswReadFlashImage\n"));
}

// ---- writes --------------------------------------------------------------------------------
using FlswFlashWrite = FlswFlashTest;

TEST_F(FlswFlashWrite, TrailingBytesGoOneByOne) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(_HwlFlswWriteFlashData(adapter_, 0x100, 10, data.data(), RecordProgress), HWL_SUCCESS);
  EXPECT_EQ(engine_.commands, (std::vector<FlswCommand>{{flsw::kWrite, 0x100, 8, true},
                                                        {flsw::kWrite, 0x108, 1, true},
                                                        {flsw::kWrite, 0x109, 1, true}}));
  EXPECT_EQ(Bytes(engine_.memory().begin() + 0x100, engine_.memory().begin() + 0x10B),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF}));
  EXPECT_EQ(gProgress, (std::vector<std::uint8_t>{0, 100}));
  EXPECT_EQ(flash_->ownership, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 0}));
}

TEST_F(FlswFlashWrite, DwordsGoIn64DwordCommands) {
  Bytes data(132 * 4);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(_HwlFlswWriteFlashData(adapter_, 0x2000, static_cast<std::uint32_t>(data.size()), data.data(),
                                   RecordProgress),
            HWL_SUCCESS);
  EXPECT_EQ(engine_.commands, (std::vector<FlswCommand>{{flsw::kWrite, 0x2000, 256, true},
                                                        {flsw::kWrite, 0x2100, 256, true},
                                                        {flsw::kWrite, 0x2200, 16, true}}));
  EXPECT_EQ(Bytes(engine_.memory().begin() + 0x2000, engine_.memory().begin() + 0x2000 + data.size()), data);
  EXPECT_EQ(gProgress, (std::vector<std::uint8_t>{48, 96, 96}));
  EXPECT_EQ(flash_->ownership, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 0}));
}

// ---- region writes -------------------------------------------------------------------------
using FlswFlashRegion = FlswFlashTest;

TEST_F(FlswFlashRegion, ImagesThatDoNotFitAreBad) {
  const Bytes data(0x200, 0);
  struct Case {
    const char* name;
    const std::uint8_t* data;
    std::uint32_t length;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {"no data", nullptr, 0x10, 0},
      {"nothing to write", data.data(), 0, 0},
      {"past the end", data.data(), 0x200, kFlashSize - 0x100},
      {"end wrapping past 2^32", data.data(), 0x200, 0xFFFFFF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    // The generic entry refuses a null image itself: the entry is called directly.
    EXPECT_EQ(_HwlFlswWriteFlashRegion(adapter_, c.data, c.length, c.offset, nullptr), status::kFlashImageIsBad);
    EXPECT_EQ(Trace(), (Lines{"00010000 Entering _HwlFlswWriteFlashRegion\n",
                              "00080000 Flash image doesn't fit flash device\n"}));
  }
  EXPECT_TRUE(engine_.commands.empty());
}

TEST_F(FlswFlashRegion, AnUnalignedRegionKeepsTheRestOfItsSectors) {
  struct Case {
    const char* name;
    std::uint32_t offset;
    std::uint32_t length;
    std::vector<std::uint32_t> erased;
  };
  const Case cases[] = {
      {"across a sector boundary, odd length", 0x1F80, 0x101, {0x1000, 0x2000}},
      {"inside one sector", 0x3011, 0x22, {0x3000}},
      {"aligned start, unaligned end", 0x4000, 0x1801, {0x4000, 0x5000}},
      {"unaligned start, end at the flash's end", kFlashSize - 0x10, 0x10, {kFlashSize - 0x1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillPattern();
    engine_.erased.clear();
    Bytes expected = engine_.memory();
    Bytes data(c.length);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    std::memcpy(&expected[c.offset], data.data(), data.size());
    EXPECT_EQ(HwlWriteFlashRegion(adapter_, data.data(), c.length, c.offset, nullptr), HWL_SUCCESS);
    EXPECT_EQ(engine_.erased, c.erased);
    EXPECT_TRUE(engine_.memory() == expected) << "the flash outside the region changed";
  }
}

TEST_F(FlswFlashRegion, AnAlignedRegionIsErasedAndWrittenWithoutReads) {
  FillPattern();
  const Bytes data(0x2000, 0x3C);
  EXPECT_EQ(HwlWriteFlashRegion(adapter_, data.data(), 0x2000, 0x2000, RecordProgress), HWL_SUCCESS);
  EXPECT_EQ(engine_.erased, (std::vector<std::uint32_t>{0x2000, 0x3000}));
  EXPECT_TRUE(CommandsOf(flsw::kRead).empty());
  EXPECT_EQ(Bytes(engine_.memory().begin() + 0x2000, engine_.memory().begin() + 0x4000), data);
  EXPECT_EQ(gProgress.back(), 100);
}

TEST_F(FlswFlashRegion, FailuresStopTheWrite) {
  struct Case {
    const char* name;
    std::uint32_t offset;
    std::uint32_t length;
    Lines failure;  // the trace lines after the rejection
    std::vector<std::uint32_t> commands;
  };
  const Case cases[] = {
      {"aligned: the erase fails", 0x1000, 0x1000, {"00080000 Cannot erase sector 00001000\n",
                                            "00080000 Flash region cannot be erased\n"}, {flsw::kErase}},
      {"unaligned: keeping the edge fails before any erase", 0x1010, 0x100, {}, {flsw::kRead}},
  };
  engine_.faults.rejects = true;
  const Bytes data(0x1000, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.commands.clear();
    ClearTrace();
    EXPECT_EQ(HwlWriteFlashRegion(adapter_, data.data(), c.length, c.offset, nullptr), HWL_INVALID_PARAMETER);
    Lines failure;
    bool rejected = false;
    for (const std::string& line : Trace()) {
      if (rejected) failure.push_back(line);
      rejected = rejected || line.find("Hardware rejected") != std::string::npos;
    }
    std::erase_if(failure, [](const std::string& line) { return line.find("FlashOwnership") != std::string::npos; });
    EXPECT_TRUE(rejected);
    EXPECT_EQ(failure, c.failure);
    std::vector<std::uint32_t> commands;
    for (const FlswCommand& command : engine_.commands) commands.push_back(command.command);
    EXPECT_EQ(commands, c.commands);
    EXPECT_EQ(engine_.data_writes, 0u);
  }
}

// ---- timeout -------------------------------------------------------------------------------
// The full wait is ten million polls, each a device request: the tests
// shorten it (the full count is pinned with the core's other counts).
class FlswFlashTimeout : public FlswFlashTest {
 protected:
  static constexpr std::uint32_t kShortPolls = 50;
  void SetUp() override {
    FlswFlashTest::SetUp();
    gHwlPolls.FlswReady = kShortPolls;
  }
  const test::ScopedRestore<HwlPollCounts> polls_{gHwlPolls};
};

TEST_F(FlswFlashTimeout, AnEngineThatNeverGetsReadyTimesOutEverywhere) {
  const Bytes data(0x10, 0x5A);
  std::uint32_t dwords[4] = {};
  struct Case {
    const char* name;
    std::function<HWL_STATUS()> run;
    bool ready_wait_first;  // the operation waits before its first command
  };
  const Case cases[] = {
      {"region erase", [&] { return HwlEraseFlashRegion(adapter_, 0, 0x1000); }, true},
      {"8-bit write", [&] { return HwlWriteFlash8(adapter_, 0x10, 0x5A); }, true},
      {"32-bit read", [&] { return HwlReadFlash32(adapter_, 0x10, &dwords[0]); }, true},
      {"data read", [&] { return _HwlFlswReadFlashData(adapter_, 0, 0x10, dwords, nullptr); }, true},
      {"region write", [&] { return HwlWriteFlashRegion(adapter_, data.data(), 0x10, 0, nullptr); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.faults.never_ready = false;
    ASSERT_EQ(_HwlFlswSetByteCount(adapter_, 4), HWL_SUCCESS);
    engine_.faults.never_ready = true;
    ASSERT_EQ(_HwlFlswIssueCommand(adapter_, CommandField(flsw::kRead), 0), HWL_SUCCESS);
    engine_.erased.clear();
    const std::uint64_t polls = engine_.control_reads;
    const std::uint64_t writes = engine_.data_writes;
    const std::uint64_t start = machine_.clock.Now();
    const HWL_STATUS status = c.run();
    EXPECT_EQ(status, status::kTimeoutError);
    EXPECT_STREQ(HwlGetStatusMessage(status), "Timeout Error");
    EXPECT_GE(engine_.control_reads - polls, kShortPolls);
    EXPECT_GE(machine_.clock.Now() - start, kShortPolls * sim::kMicrosecond);  // 1 us apart
    EXPECT_TRUE(engine_.erased.empty());
    EXPECT_EQ(engine_.data_writes, writes);
    EXPECT_FALSE(flash_->ownership_held);
  }
}

}  // namespace
