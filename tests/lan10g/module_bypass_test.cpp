// A bypass board's operations: the rules of the six against a stand-in for
// the shared code's exchanges (the settings word, the walk of the event log
// and its failures), the function they are installed on and the pins the
// open records on the board's second function, and the operations end to
// end on a board's bypass controller.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "adapters/module3/lan10g_i.h"
#include "adapters/module3/lan10g_i_bypass.h"
#include "hwl.h"
#include "hwl_status.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "sim/devices/lan10g/lan10g_bar_layout.h"
#include "sim/devices/lan10g/lan10g_bypass_controller.h"
#include "sim/hardware/pci.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kVelnikBoard = 0x5209, kTessalBoard = 0x5401;
constexpr HWL_DEBUG_MASK kBypassTrace = 0x40000;
constexpr std::uint32_t kLogStart = 0x10;  // EEPROM byte 1 out of the factory

// The shared code's three bypass calls as a board answers them, without the
// pins: the settings word, the EEPROM bytes and the log status, every call
// recorded and the chosen one failing.
struct FakeCall {
  char kind;  // 'r' an exchange, 's' a verified setting, 'e' an EEPROM byte
  std::uint32_t a;
  std::uint32_t b;
};
struct BypassBoard {
  Lan10gAdapterContext context;  // first: a call finds its board from the context it is handed
  std::uint32_t settings;
  std::uint32_t log_status;  // the reply to the log's status read
  std::array<std::uint8_t, 256> eeprom;
  std::int32_t fail_at;  // the call, counted from 0, that fails; -1: none
  std::array<FakeCall, 512> calls;
  std::uint32_t call_count;
  HwlAdapter adapter;
};
static_assert(std::is_standard_layout_v<BypassBoard>);

BypassBoard& BoardOf(lan10g_hw* hw) { return *reinterpret_cast<BypassBoard*>(hw); }

// Records the call; true when it is the one that fails.
bool Record(lan10g_hw* hw, char kind, std::uint32_t a, std::uint32_t b = 0) {
  BypassBoard& board = BoardOf(hw);
  const bool fails = static_cast<std::int32_t>(board.call_count) == board.fail_at;
  if (board.call_count < board.calls.size()) board.calls[board.call_count] = {kind, a, b};
  ++board.call_count;
  return fails;
}

std::int32_t FakeExchange(lan10g_hw* hw, std::uint32_t command, std::uint32_t* status) {
  if (Record(hw, 'r', command)) return LAN10G_ERR_INVALID_ARGUMENT;
  BypassBoard& board = BoardOf(hw);
  *status = command & 0xC0000000;
  if (command == 0) *status = board.settings;
  if (command == LAN10G_BYPASS_LOG_STATUS) *status = board.log_status;
  if ((command & 0xFFFF0000) == LAN10G_BYPASS_EEPROM_STORE) board.eeprom[command >> 8 & 0xFF] = command & 0xFF;
  return LAN10G_SUCCESS;
}
std::int32_t FakeSet(lan10g_hw* hw, std::uint32_t command, std::uint32_t event, std::uint32_t action) {
  if (command != 0 || Record(hw, 's', event, action)) return LAN10G_ERR_BYPASS;
  BoardOf(hw).settings = (BoardOf(hw).settings & ~event) | action;
  return LAN10G_SUCCESS;
}
std::int32_t FakeEepromByte(lan10g_hw* hw, std::uint32_t address, std::uint8_t* value) {
  if (Record(hw, 'e', address)) return LAN10G_ERR_INVALID_ARGUMENT;
  *value = BoardOf(hw).eeprom[address & 0xFF];
  return LAN10G_SUCCESS;
}

// A velnik bypass board's function 0 with its operations filled, on the
// stand-in.
std::unique_ptr<BypassBoard> NewBoard(std::uint32_t settings, std::int32_t fail_at) {
  auto board = std::make_unique<BypassBoard>();
  board->settings = settings;
  board->fail_at = fail_at;
  HwlAdapter& adapter = board->adapter;
  adapter.DeviceId = kVelnikBoard;
  adapter.MacType = LAN10G_CODE_VELNIK;
  adapter.ModuleContext = &board->context;
  lan10g_hw& hw = board->context.Hw;
  hw.adapter = &adapter;
  hw.mac.type = lan10g_mac_velnik;
  hw.mac.ops.bypass_rw = FakeExchange;
  hw.mac.ops.bypass_set = FakeSet;
  hw.mac.ops.bypass_rd_eep = FakeEepromByte;
  EXPECT_EQ(_HwlLan10gFillAdapterOperations(&adapter, 0), HWL_SUCCESS);
  return board;
}

// The calls made, as "r 0, s c0 0, e 13".
std::string CallsOf(const BypassBoard& board) {
  std::string text;
  for (std::uint32_t i = 0; i < board.call_count && i < board.calls.size(); ++i) {
    const FakeCall& call = board.calls[i];
    char line[32];
    if (call.kind == 's') {
      std::snprintf(line, sizeof line, "%s%c %x %x", text.empty() ? "" : ", ", call.kind, call.a, call.b);
    } else {
      std::snprintf(line, sizeof line, "%s%c %x", text.empty() ? "" : ", ", call.kind, call.a);
    }
    text += line;
  }
  return text;
}

class Lan10gBypass : public Lan10gControllerTest {
 protected:
  // The sample machine's bypass board: setting 0 at 1, the watchdog on with
  // time-out code 1 and three events in its log, entry 2 the newest.
  sim::Lan10gBypassController& FitBoard(std::uint32_t settings = 0x14005) {
    sim::Lan10gBypassController* controller = nullptr;
    Fit(kVelnikBoard, [&](sim::Lan10g& nic) {
      controller = nic.UseBypass();
      controller->page0 = settings;
      controller->SetLog({0x04000011, 0x04000022, 0x04000033});
      controller->log_count = 2;
    });
    return *controller;
  }

  bool Traced(const char* text) const {
    for (const std::string& line : machine_.process.debugger_output) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// The settings word's operations by name, with their arguments; a read
// gives back its value (the status: enabled << 8 | code), or is handed
// nowhere to put it.
enum class SettingsCall { kMode, kTimeout, kWatchdog, kEvent, kStatus };
HWL_STATUS CallSettings(HwlAdapter* a, SettingsCall call, std::uint32_t first, std::uint32_t second, bool no_out,
                        std::uint32_t* out) {
  const HwlAdapterOperations& ops = a->Operations;
  std::uint32_t enabled = 0, code = 0;
  HWL_STATUS status = 0;
  switch (call) {
    case SettingsCall::kMode:
      return ops.SetBypassMode(a, first, second);
    case SettingsCall::kTimeout:
      return ops.SetBypassTimeout(a, first);
    case SettingsCall::kWatchdog:
      return ops.SetBypassWatchdog(a, first);
    case SettingsCall::kEvent:
      return ops.GetBypassEvent(a, first, no_out ? nullptr : out);
    case SettingsCall::kStatus:
      status = ops.GetBypassStatus(a, no_out ? nullptr : &enabled, &code);
      if (status == HWL_SUCCESS) *out = enabled << 8 | code;
      return status;
  }
  return 0xFFFFFFFF;
}

// The settings word's operations: each setting's two bits, the time-out and
// the watchdog as verified settings, the event and status read from one
// exchange; arguments out of range answer 1 with no call, a failed setting
// 1 and a failed exchange "Configuration failed".
TEST_F(Lan10gBypass, TheSettingsWordOperations) {
  using enum SettingsCall;
  const struct {
    const char* name;
    std::uint32_t settings;
    std::int32_t fail_at;
    SettingsCall call;
    std::uint32_t first, second;
    bool no_out;
    HWL_STATUS status;
    const char* calls;
    std::uint32_t settings_after;
    std::uint32_t out;
  } kCases[] = {
      {"setting 2 to 4 clears bits 6-7", 0x140C5, -1, kMode, 2, 4, false, 0, "s c0 0", 0x14005, 0},
      {"setting 0 to 3", 0x14005, -1, kMode, 0, 3, false, 0, "s 3 3", 0x14007, 0},
      {"setting 1 to 0", 0x14035, -1, kMode, 1, 0, false, 0, "s 30 0", 0x14005, 0},
      {"setting 5 to 2", 0x14005, -1, kMode, 5, 2, false, 0, "s 3000 2000", 0x16005, 0},
      {"value 5", 0x14005, -1, kMode, 0, 5, false, 1, "", 0x14005, 0},
      {"setting 6", 0x14005, -1, kMode, 6, 1, false, 1, "", 0x14005, 0},
      {"a setting that does not take", 0x14005, 0, kMode, 2, 1, false, 1, "s c0 40", 0x14005, 0},
      {"time-out 7", 0x14005, -1, kTimeout, 7, 0, false, 0, "s 70000 70000", 0x74005, 0},
      {"time-out 0", 0x14005, -1, kTimeout, 0, 0, false, 0, "s 70000 0", 0x04005, 0},
      {"time-out 8", 0x14005, -1, kTimeout, 8, 0, false, 1, "", 0x14005, 0},
      {"a time-out that does not take", 0x14005, 0, kTimeout, 3, 0, false, 1, "s 70000 30000", 0x14005, 0},
      {"watchdog on", 0x10005, -1, kWatchdog, 1, 0, false, 0, "s 4000 4000", 0x14005, 0},
      {"watchdog off", 0x14005, -1, kWatchdog, 0, 0, false, 0, "s 4000 0", 0x10005, 0},
      {"watchdog 2 is off", 0x14005, -1, kWatchdog, 2, 0, false, 0, "s 4000 0", 0x10005, 0},
      {"clear setting 2 reads 4", 0x14005, -1, kEvent, 2, 0, false, 0, "r 0", 0x14005, 4},
      {"clear setting 0 reads 0", 0x14004, -1, kEvent, 0, 0, false, 0, "r 0", 0x14004, 0},
      {"setting 0 at 1", 0x14005, -1, kEvent, 0, 0, false, 0, "r 0", 0x14005, 1},
      {"setting 3 at 2", 0x14205, -1, kEvent, 3, 0, false, 0, "r 0", 0x14205, 2},
      {"event of setting 6, after the exchange", 0x14005, -1, kEvent, 6, 0, false, 1, "r 0", 0x14005, 0},
      {"event, failed exchange", 0x14005, 0, kEvent, 2, 0, false, HWL_CONFIGURATION_FAILED, "r 0", 0x14005, 0},
      {"event, nowhere to put it", 0x14005, -1, kEvent, 2, 0, true, 1, "", 0x14005, 0},
      {"status of the watchdog and its time-out", 0x14005, -1, kStatus, 0, 0, false, 0, "r 0", 0x14005, 0x101},
      {"status with the watchdog off", 0x73FFF, -1, kStatus, 0, 0, false, 0, "r 0", 0x73FFF, 0x007},
      {"status, failed exchange", 0x14005, 0, kStatus, 0, 0, false, HWL_CONFIGURATION_FAILED, "r 0", 0x14005, 0},
      {"status, nowhere to put it", 0x14005, -1, kStatus, 0, 0, true, 1, "", 0x14005, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<BypassBoard> board = NewBoard(c.settings, c.fail_at);
    std::uint32_t out = 0;
    EXPECT_EQ(CallSettings(&board->adapter, c.call, c.first, c.second, c.no_out, &out), c.status);
    EXPECT_EQ(CallsOf(*board), c.calls);
    EXPECT_EQ(board->settings, c.settings_after);
    EXPECT_EQ(out, c.out);
  }
}

// Clearing the event log: the walk from the newest entry back while
// entries are in use, at most 43 of the ring's 44, wrapping from entry 0 to
// 43; each entry's in-use bit then cleared, oldest first. A log count
// outside the ring, a failed exchange or a failed byte stop it with their
// status and trace.
TEST_F(Lan10gBypass, ClearingTheEventLog) {
  HwlSetDebugMask(kBypassTrace);
  const char* const kExchangeFailed = "Error in _HwlLan10gClearBypassLog: lan10g_bypass_rw() failed ";
  const char* const kByteFailed = "Error in _HwlLan10gClearBypassLog: lan10g_bypass_rd_eep() failed ";
  const char* const kCountOutside = "Error in _HwlLan10gClearBypassLog: log count 44 outside the log ";
  const std::vector<std::uint32_t> three = {0x35000011, 0x04000022, 0x14000033};
  std::vector<std::uint32_t> wrapping(LAN10G_BYPASS_LOG_ENTRIES);  // 0 and 43 in use, 42 the end
  wrapping[0] = 0x04000001;
  wrapping[42] = 0x08000000;
  wrapping[43] = 0x0400002B;
  std::vector<std::uint32_t> full(LAN10G_BYPASS_LOG_ENTRIES);
  for (std::uint32_t n = 0; n < full.size(); ++n) full[n] = 0x04000000 | n;
  std::vector<std::uint32_t> every_store;  // 44 entries from 5 back: 7 is the oldest read, 6 never read
  for (std::uint32_t n = 7; n != 6; n = (n + 1) % LAN10G_BYPASS_LOG_ENTRIES) {
    every_store.push_back(0xA0010000 | (kLogStart + n * 5 + 3) << 8);
  }
  const std::vector<std::uint32_t> one = {0x04000001};
  const std::vector<std::uint32_t> none;
  const struct {
    const char* name;
    std::vector<std::uint32_t> entries;  // entry 0 up, from the log's start
    std::uint32_t start;
    std::uint32_t count;  // the newest entry, as the log status gives it
    std::int32_t fail_at;
    HWL_STATUS status;
    std::uint32_t bytes_read;           // EEPROM byte calls, the failing one too
    std::vector<std::uint32_t> stores;  // store commands, in order
    const char* trace;
  } kCases[] = {
      {"the newest entry ends the log", {0x0C000001}, kLogStart, 0, -1, 0, 5, none, nullptr},
      {"the newest entry is not in use", {0x00000001}, kLogStart, 0, -1, 0, 5, none, nullptr},
      {"three in use: only bit 26 goes, oldest first", three, kLogStart, 2, -1, 0, 20,
       std::vector<std::uint32_t>{0xA0011331, 0xA0011800, 0xA0011D10}, nullptr},
      {"the walk wraps from entry 0 to 43", wrapping, 0, 0, -1, 0, 15,
       std::vector<std::uint32_t>{0xA001DA00, 0xA0010300}, nullptr},
      {"44 entries in use: 43 read", full, kLogStart, 5, -1, 0, 43 * 5, every_store, nullptr},
      {"a count past the ring reads nothing", one, kLogStart, 44, -1, HWL_CONFIGURATION_FAILED, 0, none, kCountOutside},
      {"count 255", one, kLogStart, 255, -1, HWL_CONFIGURATION_FAILED, 0, none, nullptr},
      {"a failed select", one, kLogStart, 0, 0, HWL_CONFIGURATION_FAILED, 0, none, kExchangeFailed},
      {"a failed status read", one, kLogStart, 0, 1, HWL_CONFIGURATION_FAILED, 0, none, kExchangeFailed},
      {"a failed byte", one, kLogStart, 0, 4, HWL_FAILED_TO_READ_EEPROM_OR_EEPROM_IMAGE, 3, none, kByteFailed},
      {"a failed store", three, kLogStart, 1, 2 + 15 + 1, HWL_CONFIGURATION_FAILED, 15,
       std::vector<std::uint32_t>{0xA0011331, 0xA0011800}, kExchangeFailed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<BypassBoard> board = NewBoard(0x14005, c.fail_at);
    board->eeprom[1] = static_cast<std::uint8_t>(c.start);
    board->log_status = c.start | c.count << 20;
    for (std::uint32_t n = 0; n < c.entries.size(); ++n) {
      for (std::uint32_t i = 0; i < 4; ++i) {
        board->eeprom[(c.start + n * 5 + i) & 0xFF] = static_cast<std::uint8_t>(c.entries[n] >> 8 * i);
      }
    }
    const auto before = board->eeprom;
    machine_.process.debugger_output.clear();

    EXPECT_EQ(board->adapter.Operations.ClearBypassLog(&board->adapter), c.status);
    std::uint32_t bytes = 0;
    std::vector<std::uint32_t> stores;
    for (std::uint32_t i = 0; i < board->call_count; ++i) {
      const FakeCall& call = board->calls[i];
      bytes += call.kind == 'e';
      if (call.kind == 'r' && (call.a & 0xFFFF0000) == LAN10G_BYPASS_EEPROM_STORE) stores.push_back(call.a);
    }
    // The log's start is selected and read first.
    ASSERT_GE(board->call_count, 1u);
    EXPECT_EQ(board->calls[0].a, 0xA0000100u);
    if (board->call_count > 1) EXPECT_EQ(board->calls[1].a, 0x80000100u);
    EXPECT_EQ(bytes, c.bytes_read);
    EXPECT_EQ(stores, c.stores);
    if (c.trace != nullptr) EXPECT_TRUE(Traced(c.trace)) << c.trace;
    // Each store took only the in-use bit off its entry's top byte.
    for (std::uint32_t at = 0; at < before.size(); ++at) {
      const std::uint8_t changed = before[at] ^ board->eeprom[at];
      EXPECT_TRUE(changed == 0 || (changed == 0x04 && (before[at] & 0x04) != 0)) << "byte " << at;
    }
  }
}

// Every operation without a module context answers "Adapter handle is
// invalid" and calls nothing.
TEST_F(Lan10gBypass, NoContextIsAnInvalidHandle) {
  HwlAdapter adapter{};
  std::uint32_t a = 0, b = 0;
  EXPECT_EQ(_HwlLan10gSetBypassMode(&adapter, 0, 1), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan10gSetBypassTimeout(&adapter, 1), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan10gSetBypassWatchdog(&adapter, 1), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan10gGetBypassEvent(&adapter, 0, &a), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan10gGetBypassStatus(&adapter, &a, &b), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan10gClearBypassLog(&adapter), HWL_ADAPTER_HANDLE_IS_INVALID);
  EXPECT_EQ(_HwlLan10gClearBypassLog(nullptr), HWL_ADAPTER_HANDLE_IS_INVALID);
}

// The six operations serve function 0 of the two bypass boards only; the
// open's set-up marks function 1 of a board and records its three pins.
TEST_F(Lan10gBypass, FunctionZeroServesAndFunctionOneRecordsThePins) {
  constexpr HwlBypassPin kNone[3] = {};
  constexpr HwlBypassPin kVelnikPins[3] = {{0x20, 0x01, 0x0100}, {0x20, 0x80, 0x8000}, {0x20, 0x40, 0x4000}};
  constexpr HwlBypassPin kTessalPins[3] = {{0x20, 0x08, 0x0800}, {0x20, 0x02, 0x0200}, {0x20, 0x01, 0x0100}};
  const struct {
    std::uint16_t device_id;
    std::uint32_t word;
    std::uint32_t function;
    bool operations;
    bool flag;
    const HwlBypassPin* pins;
  } kCases[] = {
      {kVelnikBoard, LAN10G_CODE_VELNIK, 0, true, false, kNone},
      {kVelnikBoard, LAN10G_CODE_VELNIK, 1, false, true, kVelnikPins},
      {kTessalBoard, LAN10G_CODE_TESSAL, 0, true, false, kNone},
      {kTessalBoard, LAN10G_CODE_TESSAL, 1, false, true, kTessalPins},
      {kVelnikBoard, LAN10G_CODE_VELNIK, 2, false, false, kNone},
      {kVelnik, LAN10G_CODE_VELNIK, 0, false, false, kNone},
      {kVelnik, LAN10G_CODE_VELNIK, 1, false, false, kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " function " << c.function);
    auto adapter = std::make_unique<HwlAdapter>();
    adapter->DeviceId = c.device_id;
    adapter->MacType = c.word;
    adapter->Location.packed = 5 | c.function << 13;
    ASSERT_EQ(_HwlLan10gFillAdapterOperations(adapter.get(), 0), HWL_SUCCESS);
    const HwlAdapterOperations& ops = adapter->Operations;
    const void* slots[] = {
        reinterpret_cast<const void*>(ops.SetBypassMode),     reinterpret_cast<const void*>(ops.SetBypassTimeout),
        reinterpret_cast<const void*>(ops.SetBypassWatchdog), reinterpret_cast<const void*>(ops.GetBypassEvent),
        reinterpret_cast<const void*>(ops.GetBypassStatus),   reinterpret_cast<const void*>(ops.ClearBypassLog)};
    for (const void* slot : slots) EXPECT_EQ(slot != nullptr, c.operations);
    if (c.operations) EXPECT_EQ(ops.ClearBypassLog, &_HwlLan10gClearBypassLog);
    _HwlLan10gInitializeBypass(adapter.get());
    EXPECT_EQ(adapter->Bypass, c.flag ? 1 : 0);
    EXPECT_EQ(std::memcmp(adapter->BypassPins, c.pins, sizeof adapter->BypassPins), 0);
  }

  // The open of a board's function 1 ends with the set-up.
  Fit(kVelnikBoard);
  const std::uint32_t bus = bus_;
  sim::PciFunction& second = machine_.pci().Add(bus, 0, 1, LAN10G_VENDOR_ID, kVelnikBoard);
  second.Set(0x2C, 0x00017A1C, 4);
  nics_.push_back(
      std::make_unique<sim::Lan10g>(machine_.clock, sim::Lan10gPersonalityFor(kVelnikBoard), sim::Lan10gTimings{}));
  nics_.back()->Attach(second, 1);
  placer_.Place(sim::Pci::Key(bus, 0, 1), second, sim::kLan10gBarLayout);
  machine_.pci().ConfigWrite(sim::Pci::Key(bus, 0, 1), 0x04, 0x0007, 2);
  HWL_DEVICE_LOCATION plain{};
  plain.packed = bus | 1u << 13;
  HWL_DEVICE_LOCATION location{};
  ASSERT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, 0), HWL_SUCCESS);
  EXPECT_EQ(adapter->Bypass, 1);
  EXPECT_EQ(std::memcmp(adapter->BypassPins, kVelnikPins, sizeof adapter->BypassPins), 0);
  EXPECT_EQ(adapter->Operations.ClearBypassLog, nullptr);
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
}

// On the board's controller: setting 2 set to 4 clears its bits and reads
// back as 4, the watchdog's state reads from the same word.
TEST_F(Lan10gBypass, TheBoardsSettingsTakeAndReadBack) {
  sim::Lan10gBypassController& controller = FitBoard(0x140C5);
  Open(0);
  ASSERT_NE(adapter_->Operations.SetBypassMode, nullptr);
  EXPECT_EQ(adapter_->Operations.SetBypassMode(adapter_, 2, 4), HWL_SUCCESS);
  EXPECT_EQ(controller.page0, 0x14005u);
  std::uint32_t value = 0, enabled = 0, code = 0;
  EXPECT_EQ(adapter_->Operations.GetBypassEvent(adapter_, 2, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 4u);
  EXPECT_EQ(adapter_->Operations.GetBypassStatus(adapter_, &enabled, &code), HWL_SUCCESS);
  EXPECT_EQ(enabled, 1u);
  EXPECT_EQ(code, 1u);
}

// On the board's controller: clearing the log takes the in-use bit off its
// three events, oldest first, so a second clearing finds the newest entry
// free and writes nothing.
TEST_F(Lan10gBypass, ClearingTheBoardsLogFreesItsEntries) {
  sim::Lan10gBypassController& controller = FitBoard();
  Open(0);
  const auto stores = [&controller] {
    std::vector<std::uint32_t> taken;
    for (const std::uint32_t command : controller.commands) {
      if ((command & 0xFFFF0000) == LAN10G_BYPASS_EEPROM_STORE) taken.push_back(command);
    }
    return taken;
  };
  ASSERT_EQ(adapter_->Operations.ClearBypassLog(adapter_), HWL_SUCCESS);
  EXPECT_EQ(stores(), (std::vector<std::uint32_t>{0xA0011300, 0xA0011800, 0xA0011D00}));
  for (const std::uint32_t top : {0x13, 0x18, 0x1D}) EXPECT_EQ(controller.eeprom[top], 0x00) << top;
  EXPECT_EQ(controller.eeprom[0x12], 0x00);
  EXPECT_EQ(controller.eeprom[0x1A], 0x33);

  controller.commands.clear();
  ASSERT_EQ(adapter_->Operations.ClearBypassLog(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(stores().empty());
}

}  // namespace
}  // namespace lan10g_test
