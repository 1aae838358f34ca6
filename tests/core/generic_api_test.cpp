// The work the generic entry points do beyond calling their entry: LED
// blinking, the MAC address words, queue fallbacks and range checks,
// timeouts, the DCB feature mask, the largest packet, the link-reset
// delay, the MSI-X window check, unit callbacks and the trace lines.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/open_adapter.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Lines = std::vector<std::string>;

// What the fixture's operations saw and will answer.
struct Seen {
  std::vector<std::uint8_t> led;
  std::array<std::uint16_t, 3> eeprom{0x2200, 0x4433, 0x6655};
  int failing_word = -1;  // EEPROM word whose access fails
  std::vector<std::pair<std::uint32_t, std::uint16_t>> eeprom_writes;
  std::vector<std::uint32_t> reads;  // EEPROM words read, MSI-X indices, ...
  std::vector<std::uint32_t> queues;
  std::vector<std::uint32_t> timeouts;
  std::vector<std::uint32_t> masks;
  std::vector<std::uint8_t> flags;
  int calls = 0;
  HWL_STATUS answer = 0;  // what the configurable operations answer
};
Seen gSeen;
HWL_STATUS gFailure = 0;  // a module's failure word, built with its text

HWL_STATUS Answer() {
  ++gSeen.calls;
  return gSeen.answer;
}

HWL_STATUS SetLed(HwlAdapter*, std::uint8_t on) {
  gSeen.led.push_back(on);
  return 0;
}
HWL_STATUS ReadWord(HwlAdapter*, std::uint32_t offset, std::uint16_t* value) {
  gSeen.reads.push_back(offset);
  if (static_cast<int>(offset) == gSeen.failing_word) return gFailure;
  *value = gSeen.eeprom[offset];
  return 0;
}
HWL_STATUS WriteWord(HwlAdapter*, std::uint32_t offset, std::uint16_t value) {
  gSeen.eeprom_writes.emplace_back(offset, value);
  return static_cast<int>(offset) == gSeen.failing_word ? gFailure : 0;
}

class GenericApi : public test::OpenAdapterTest {
 protected:
  GenericApi() : OpenAdapterTest(test::kAdapterAt3_0_5) {
    gSeen = {};
    gFailure = HwlStatus(kHwlHardwareFailure);
  }
};

// ---- LED ------------------------------------------------------------------------------
HWL_STATUS BlinkNotImplemented(HwlAdapter*, std::uint32_t, std::uint32_t) { return status::kNotImplemented; }
HWL_STATUS BlinkAnswers(HwlAdapter*, std::uint32_t, std::uint32_t) { return Answer(); }

TEST_F(GenericApi, BlinkingFallsBackToTogglingTheLedAndEndsWithItOff) {
  const struct Case {
    const char* name;
    HWL_STATUS (*entry)(HwlAdapter*, std::uint32_t, std::uint32_t);
    HWL_STATUS entry_answer;
    std::uint32_t seconds, interval;
    HWL_STATUS status;
    std::vector<std::uint8_t> led;
    std::uint64_t ms;
  } kCases[] = {
      {"no entry, 3 s every 250 ms", nullptr, 0, 3, 250, 0, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 3000},
      {"an interval that overshoots", nullptr, 0, 1, 300, 0, {0, 1, 0, 1, 0}, 1200},
      {"0 seconds: only off", nullptr, 0, 0, 250, status::kNotImplemented, {0}, 0},
      {"0 ms: only off", nullptr, 0, 3, 0, status::kNotImplemented, {0}, 0},
      {"an entry answering Not Implemented", BlinkNotImplemented, 0, 1, 500, 0, {0, 1, 0}, 1000},
      {"an entry that blinks", BlinkAnswers, 0, 3, 250, 0, {}, 0},
      {"an entry that fails", BlinkAnswers, status::kHardwareFailure, 3, 250, status::kHardwareFailure, {}, 0},
  };
  Ops().SetLed = SetLed;
  for (const Case& c : kCases) {
    gSeen.led.clear();
    gSeen.answer = c.entry_answer;
    Ops().BlinkLed = c.entry;
    const std::uint64_t start = Milliseconds();
    EXPECT_EQ(HwlBlinkLed(adapter_, c.seconds, c.interval), c.status) << c.name;
    EXPECT_EQ(gSeen.led, c.led) << c.name;
    EXPECT_EQ(Milliseconds() - start, c.ms) << c.name;
  }
}

// ---- the MAC address words ----------------------------------------------------------------
HWL_STATUS MacNotImplemented(HwlAdapter*, std::uint32_t, std::uint8_t*) { return status::kNotImplemented; }
HWL_STATUS MacAnswers(HwlAdapter*, std::uint32_t, std::uint8_t*) { return Answer(); }

TEST_F(GenericApi, TheMacAddressIsReadFromEepromWordsZeroToTwoLowByteFirst) {
  using Address = std::array<std::uint8_t, 6>;
  constexpr Address kUntouched{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  const struct Case {
    const char* name;
    HWL_STATUS (*entry)(HwlAdapter*, std::uint32_t, std::uint8_t*);
    std::uint32_t index;
    int failing_word;
    HWL_STATUS status;  // 0xFFFFFFFF: the failure word
    Address address;
    std::vector<std::uint32_t> words_read;
  } kCases[] = {
      {"index 0 from the EEPROM", nullptr, 0, -1, 0, {0x00, 0x22, 0x33, 0x44, 0x55, 0x66}, {0, 1, 2}},
      {"an entry answering Not Implemented", MacNotImplemented, 0, -1, 0, {0x00, 0x22, 0x33, 0x44, 0x55, 0x66},
       {0, 1, 2}},
      {"index 1: not supported", nullptr, 1, -1, status::kTheAdapterDoesNotSupportThisFeature, kUntouched, {}},
      {"index 2: no fallback", nullptr, 2, -1, status::kNotImplemented, kUntouched, {}},
      {"the module's own answer", MacAnswers, 0, -1, 0, kUntouched, {}},
      // A word that cannot be read ends the read with its failure, not
      // with the success of a later word.
      {"word 1 fails", nullptr, 0, 1, 0xFFFFFFFF, {0x00, 0x22, 0xEE, 0xEE, 0xEE, 0xEE}, {0, 1}},
  };
  Ops().ReadEeprom16 = ReadWord;
  for (const Case& c : kCases) {
    gSeen.reads.clear();
    gSeen.failing_word = c.failing_word;
    Ops().ReadEepromMacAddress = c.entry;
    Address address = kUntouched;
    EXPECT_EQ(HwlReadEepromMacAddress(adapter_, c.index, address.data()), c.status == 0xFFFFFFFF ? gFailure : c.status)
        << c.name;
    EXPECT_EQ(address, c.address) << c.name;
    EXPECT_EQ(gSeen.reads, c.words_read) << c.name;
  }
}

HWL_STATUS WriteMacNotImplemented(HwlAdapter*, std::uint32_t, const std::uint8_t*) { return status::kNotImplemented; }

TEST_F(GenericApi, TheMacAddressIsWrittenToEepromWordsZeroToTwoWithoutTheChecksum) {
  constexpr std::uint8_t kAddress[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
  using Writes = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
  Ops().WriteEeprom16 = WriteWord;
  Ops().UpdateEepromChecksum = [](HwlAdapter*) { return Answer(); };

  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, kAddress), HWL_SUCCESS);
  EXPECT_EQ(gSeen.eeprom_writes, (Writes{{0, 0x1B00}, {1, 0x3C21}, {2, 0x5E4D}}));
  EXPECT_EQ(gSeen.calls, 0) << "the checksum stays as it was";

  gSeen.eeprom_writes.clear();
  Ops().WriteMacAddressToEeprom = WriteMacNotImplemented;
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 1, kAddress), status::kNotImplemented);
  EXPECT_TRUE(gSeen.eeprom_writes.empty());

  // A word that cannot be written ends the write with its failure.
  gSeen.failing_word = 1;
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, kAddress), gFailure);
  EXPECT_EQ(gSeen.eeprom_writes, (Writes{{0, 0x1B00}, {1, 0x3C21}}));
}

// ---- queues ---------------------------------------------------------------------------------------
HWL_STATUS QueueInfo(HwlAdapter*, void* info) {
  std::memset(info, 0xAB, 4);
  return Answer();
}
HWL_STATUS QueueInfoOnQueueNotImplemented(HwlAdapter*, std::uint32_t, void*) { return status::kNotImplemented; }
HWL_STATUS QueueInfoOnQueueFails(HwlAdapter*, std::uint32_t, void*) { return status::kHardwareFailure; }

TEST_F(GenericApi, QueueZeroInfoFallsBackToTheCurrentQueuesRecord) {
  const struct Direction {
    const char* name;
    HWL_STATUS (*HwlAdapterOperations::*current)(HwlAdapter*, void*);
    HWL_STATUS (*HwlAdapterOperations::*on_queue)(HwlAdapter*, std::uint32_t, void*);
    HWL_STATUS (*entry_point)(HwlAdapter*, std::uint32_t, void*);
  } kDirections[] = {
      {"receive", &HwlAdapterOperations::GetRxQueueInfo, &HwlAdapterOperations::GetRxQueueInfoOnQueue,
       HwlGetRxQueueInfoOnQueue},
      {"transmit", &HwlAdapterOperations::GetTxQueueInfo, &HwlAdapterOperations::GetTxQueueInfoOnQueue,
       HwlGetTxQueueInfoOnQueue},
  };
  const struct Case {
    const char* name;
    HWL_STATUS (*entry)(HwlAdapter*, std::uint32_t, void*);
    std::uint32_t queue;
    HWL_STATUS status;
    bool current_record;
  } kCases[] = {
      {"no entry, queue 0", nullptr, 0, 0x1234, true},
      {"no entry, queue 1", nullptr, 1, status::kNotImplemented, false},
      {"Not Implemented, queue 0", QueueInfoOnQueueNotImplemented, 0, 0x1234, true},
      {"a failing entry, queue 0", QueueInfoOnQueueFails, 0, status::kHardwareFailure, false},
  };
  gSeen.answer = 0x1234;
  for (const Direction& d : kDirections) {
    Ops().*d.current = QueueInfo;
    for (const Case& c : kCases) {
      std::uint32_t info = 0;
      Ops().*d.on_queue = c.entry;
      EXPECT_EQ(d.entry_point(adapter_, c.queue, &info), c.status) << d.name << ": " << c.name;
      EXPECT_EQ(info, c.current_record ? 0xABABABABu : 0u) << d.name << ": " << c.name;
    }
    EXPECT_EQ(d.entry_point(adapter_, 0, nullptr), HWL_INVALID_PARAMETER) << d.name;
  }
}

HWL_STATUS SetQueueNotImplemented(HwlAdapter*, std::uint32_t) { return status::kNotImplemented; }

TEST_F(GenericApi, QueueZeroIsAlwaysCurrentOnAnAdapterWithoutQueues) {
  for (const auto& [name, entry_point, member] :
       {std::tuple{"transmit", &HwlSetCurrentTxQueue, &HwlAdapterOperations::SetCurrentTxQueue},
        std::tuple{"receive", &HwlSetCurrentRxQueue, &HwlAdapterOperations::SetCurrentRxQueue}}) {
    Ops().*member = nullptr;
    EXPECT_EQ(entry_point(adapter_, 0), HWL_SUCCESS) << name;
    EXPECT_EQ(entry_point(adapter_, 1), status::kNotImplemented) << name;
    Ops().*member = SetQueueNotImplemented;
    EXPECT_EQ(entry_point(adapter_, 0), HWL_SUCCESS) << name;
    Ops().*member = [](HwlAdapter*, std::uint32_t) -> HWL_STATUS { return status::kHardwareFailure; };
    EXPECT_EQ(entry_point(adapter_, 0), status::kHardwareFailure) << name;
  }
}

HWL_STATUS Transmit(HwlAdapter*, std::uint32_t queue, void*, std::uint32_t, std::uint32_t*) {
  gSeen.queues.push_back(queue);
  return 0;
}
HWL_STATUS Receive(HwlAdapter*, std::uint32_t queue, void*, std::uint32_t*, std::uint32_t*) {
  gSeen.queues.push_back(queue);
  return 0;
}

// Without a queue-count entry an adapter has one queue; the current-queue
// forms take the module's current queue and check no range.
TEST_F(GenericApi, OnQueueFormsAcceptOnlyQueuesBelowTheCount) {
  std::uint8_t packet[64] = {};
  std::uint32_t length = sizeof(packet);
  Ops().TransmitData = Transmit;
  Ops().ReceiveData = Receive;
  Ops().GetReceiveResourceCount = [](HwlAdapter*, std::uint32_t queue, std::uint32_t*) -> HWL_STATUS {
    gSeen.queues.push_back(queue);
    return 0;
  };
  std::uint32_t count = 0;

  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 1, packet, length, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 1, packet, &length, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlGetReceiveResourceCountOnQueue(adapter_, 1, &count), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(gSeen.queues.empty());
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 0, packet, length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 0, packet, &length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(gSeen.queues, (std::vector<std::uint32_t>{0, 0}));

  gSeen.queues.clear();
  Ops().GetTxQueueCount = [](HwlAdapter*) -> std::uint32_t { return 4; };
  Ops().GetRxQueueCount = [](HwlAdapter*) -> std::uint32_t { return 2; };
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 3, packet, length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlTransmitDataOnQueue(adapter_, 4, packet, length, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 1, packet, &length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlReceiveDataOnQueue(adapter_, 2, packet, &length, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(gSeen.queues, (std::vector<std::uint32_t>{3, 1}));

  gSeen.queues.clear();
  Ops().GetTxQueueCount = nullptr;
  Ops().GetRxQueueCount = nullptr;
  Ops().GetCurrentTxQueue = [](HwlAdapter*) -> std::uint32_t { return 6; };
  Ops().GetCurrentRxQueue = [](HwlAdapter*) -> std::uint32_t { return 5; };
  EXPECT_EQ(HwlTransmitData(adapter_, packet, length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlReceiveData(adapter_, packet, &length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlGetReceiveResourceCount(adapter_, &count), HWL_SUCCESS);
  EXPECT_EQ(gSeen.queues, (std::vector<std::uint32_t>{6, 5, 5}));
}

TEST_F(GenericApi, ATransmitTimeoutOfZeroIsPassedAs500Milliseconds) {
  std::uint8_t packet[64] = {};
  Ops().TransmitDataAndWait = [](HwlAdapter*, std::uint32_t, void*, std::uint32_t, std::uint32_t timeout,
                                 std::uint32_t*) -> HWL_STATUS {
    gSeen.timeouts.push_back(timeout);
    return 0;
  };
  Ops().TransmitDataAndDescriptorAndWaitOnQueue = [](HwlAdapter*, std::uint32_t, void*, std::uint32_t,
                                                     std::uint32_t timeout, std::uint32_t*, void*) -> HWL_STATUS {
    gSeen.timeouts.push_back(timeout);
    return 0;
  };
  for (const std::uint32_t timeout : {0u, 7u}) {
    EXPECT_EQ(HwlTransmitDataAndWait(adapter_, packet, sizeof(packet), timeout, nullptr), HWL_SUCCESS);
    EXPECT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, packet, sizeof(packet), timeout, nullptr), HWL_SUCCESS);
    EXPECT_EQ(HwlTransmitDataAndDescriptorAndWaitOnQueue(adapter_, 0, packet, sizeof(packet), timeout, nullptr,
                                                         packet),
              HWL_SUCCESS);
  }
  EXPECT_EQ(gSeen.timeouts, (std::vector<std::uint32_t>{500, 500, 500, 7, 7, 7}));
}

// ---- LAN function, DCB, packets ------------------------------------------------------------------
TEST_F(GenericApi, TheLanFunctionIsThePciFunctionWithoutAnEntry) {
  EXPECT_EQ(HwlGetLanFunction(adapter_), 5u);
  Ops().GetLanFunction = [](HwlAdapter*) -> std::uint32_t { return 2; };
  EXPECT_EQ(HwlGetLanFunction(adapter_), 2u);
}

TEST_F(GenericApi, ADcbModeChangeReplacesTheEnabledFeatures) {
  adapter_->SupportedFeatures = 0x100001;
  adapter_->EnabledFeatures = 0x1;
  Ops().SetDcbMode = [](HwlAdapter*, std::uint8_t, std::uint32_t) { return Answer(); };
  Ops().SetEnabledFeatures = [](HwlAdapter*, std::uint32_t mask) -> HWL_STATUS {
    gSeen.masks.push_back(mask);
    return 0;
  };
  EXPECT_EQ(HwlSetDcbMode(adapter_, 1, 8), HWL_SUCCESS);
  EXPECT_EQ(adapter_->EnabledFeatures, 0x100000u) << "the whole mask, not one bit more";
  EXPECT_EQ(HwlSetDcbMode(adapter_, 2, 8), HWL_SUCCESS);
  EXPECT_EQ(adapter_->EnabledFeatures, 0u);
  EXPECT_EQ(gSeen.masks, (std::vector<std::uint32_t>{0x100000, 0}));

  // A failed change or a refused argument leaves the features alone.
  gSeen.answer = status::kHardwareFailure;
  EXPECT_EQ(HwlSetDcbMode(adapter_, 1, 8), status::kHardwareFailure);
  EXPECT_EQ(HwlSetDcbMode(adapter_, 1, 0), HWL_INVALID_PARAMETER);
  EXPECT_EQ(gSeen.calls, 3);
  EXPECT_EQ(gSeen.masks.size(), 2u);
  EXPECT_EQ(adapter_->EnabledFeatures, 0u);
}

TEST_F(GenericApi, TheLargestPacketComesFromTheRecordAfterTheModuleRefreshedIt) {
  std::uint32_t size = 0;
  adapter_->MaxPacketSize = 1514;
  EXPECT_EQ(HwlGetMaxPacketSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 1514u);
  // The module's status does not count; the field it refreshed does.
  Ops().GetMaxPacketSize = [](HwlAdapter* adapter, std::uint32_t*) -> HWL_STATUS {
    adapter->MaxPacketSize = 9018;
    return status::kHardwareFailure;
  };
  EXPECT_EQ(HwlGetMaxPacketSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 9018u);
  EXPECT_EQ(HwlGetMaxPacketSize(adapter_, nullptr), status::kAdapterHandleIsInvalid);
}

TEST_F(GenericApi, PacketsToLoadMustFitTheAdapter) {
  std::uint8_t data[4096] = {};
  std::uint32_t loaded = 0;
  adapter_->MaxPacketSize = 1514;
  Ops().LoadPackets = [](HwlAdapter*, std::uint32_t, const void*, std::uint32_t, std::uint32_t,
                         std::uint32_t*) { return Answer(); };
  const struct Case {
    const char* name;
    std::uint32_t queue;
    const void* data;
    std::uint32_t total, packet_size;
    std::uint32_t* count;
    HWL_STATUS status;
  } kCases[] = {
      {"two full packets", 0, data, 3028, 1514, &loaded, 0},
      {"a queue beyond the count", 1, data, 3028, 1514, &loaded, 1},
      {"no data", 0, nullptr, 3028, 1514, &loaded, 1},
      {"no count", 0, data, 3028, 1514, nullptr, 1},
      {"nothing to load", 0, data, 0, 1514, &loaded, 1},
      {"packets of 0 bytes", 0, data, 3028, 0, &loaded, 1},
      {"less than one packet", 0, data, 1000, 1514, &loaded, 1},
      {"packets above the largest", 0, data, 3030, 1515, &loaded, 1},
      {"two packets below the largest", 0, data, 3000, 1500, &loaded, 0},
      {"not a whole number of packets", 0, data, 3000, 1400, &loaded, 1},
  };
  for (const Case& c : kCases) {
    gSeen.calls = 0;
    EXPECT_EQ(HwlLoadPackets(adapter_, c.queue, c.data, c.total, c.packet_size, c.count), c.status) << c.name;
    EXPECT_EQ(gSeen.calls, c.status == 0 ? 1 : 0) << c.name;
  }
}

// ---- link reset ------------------------------------------------------------------------------------
HWL_STATUS ResetLink(HwlAdapter*, HwlLinkSettings* settings, HwlLinkState* state) {
  gSeen.flags.push_back(settings != nullptr && state == nullptr);
  return Answer();
}

TEST_F(GenericApi, ALinkResetWaitsTheResetDelayWhateverItAnswers) {
  const struct Case {
    const char* name;
    std::uint32_t delay;
    bool entry;
    HWL_STATUS answer;
    HWL_STATUS status;
  } kCases[] = {
      {"no delay", 0, true, 0, 0},
      {"a delay, no entry", 20, false, 0, status::kNotImplemented},
      {"a delay, a failing reset", 20, true, status::kHardwareFailure, status::kHardwareFailure},
      {"a delay, a reset", 35, true, 0, 0},
  };
  HwlSetDebugMask(0x11000);
  HwlLinkSettings settings{};
  for (const Case& c : kCases) {
    ClearTrace();
    gSeen.answer = c.answer;
    Ops().ResetLink = c.entry ? ResetLink : nullptr;
    ASSERT_EQ(HwlSetResetDelay(adapter_, c.delay), HWL_SUCCESS);
    const std::uint64_t start = Milliseconds();
    EXPECT_EQ(HwlResetLink(adapter_, &settings, nullptr), c.status) << c.name;
    EXPECT_EQ(Milliseconds() - start, c.delay) << c.name;
    Lines expected{"00011000 Entering HwlResetLink\n"};
    if (c.delay != 0) {
      expected.push_back("00001000 Delaying " + std::to_string(c.delay) +
                         " milliseconds requested by HwlSetResetDelay\n");
    }
    EXPECT_EQ(Trace(), expected) << c.name;
  }
  EXPECT_EQ(gSeen.flags, (std::vector<std::uint8_t>{1, 1, 1})) << "the addresses pass unchanged";
}

// ---- register, PHY, EEPROM and firmware traces ---------------------------------------------------
TEST_F(GenericApi, RegisterAccessesAreTracedOnSuccessOnly) {
  HwlSetDebugMask(0x6);
  Ops().ReadMacRegister32 = [](HwlAdapter*, std::uint32_t, std::uint32_t* v) -> HWL_STATUS {
    *v = 0x600DF00D;
    return Answer();
  };
  Ops().ReadMacRegister16 = [](HwlAdapter*, std::uint32_t, std::uint16_t* v) -> HWL_STATUS {
    *v = 0xF00D;
    return Answer();
  };
  Ops().ReadMacRegister8 = [](HwlAdapter*, std::uint32_t, std::uint8_t* v) -> HWL_STATUS {
    *v = 0x0D;
    return Answer();
  };
  Ops().WriteMacRegister32 = [](HwlAdapter*, std::uint32_t, std::uint32_t) { return Answer(); };
  Ops().WriteMacRegister16 = [](HwlAdapter*, std::uint32_t, std::uint16_t) { return Answer(); };
  Ops().WriteMacRegister8 = [](HwlAdapter*, std::uint32_t, std::uint8_t) { return Answer(); };
  const auto access_all = [this] {
    std::uint32_t v32 = 0;
    std::uint16_t v16 = 0;
    std::uint8_t v8 = 0;
    const HWL_STATUS statuses[] = {
        HwlReadMacRegister32(adapter_, 0x5400, &v32), HwlReadMacRegister16(adapter_, 0x10, &v16),
        HwlReadMacRegister8(adapter_, 0x11, &v8),     HwlWriteMacRegister32(adapter_, 0x5400, 0x12345678),
        HwlWriteMacRegister16(adapter_, 0x10, 0xBEEF), HwlWriteMacRegister8(adapter_, 0x11, 0x7F),
    };
    for (const HWL_STATUS status : statuses) EXPECT_EQ(status, gSeen.answer);
  };
  access_all();
  EXPECT_EQ(Trace(), (Lines{
                         "00000002 Read MAC Register offset 0x00005400 = 0x600df00d\n",
                         "00000002 Read MAC Register (16-bit) offset 0x00000010 = 0xf00d\n",
                         "00000002 Read MAC Register (8-bit) offset 0x00000011 = 0x0d\n",
                         "00000004 Write MAC Register offset 0x00005400 = 0x12345678\n",
                         "00000004 Write MAC Register (16-bit) offset 0x00000010 = 0xbeef\n",
                         "00000004 Write MAC Register (8-bit) offset 0x00000011 = 0x7f\n",
                     }));
  ClearTrace();
  gSeen.answer = status::kHardwareFailure;
  access_all();
  EXPECT_EQ(Trace(), Lines{});
}

TEST_F(GenericApi, PhyAccessesAreTracedOnSuccessAndFailure) {
  HwlSetDebugMask(0x180);
  Ops().ReadPhyRegister16 = [](HwlAdapter*, std::uint32_t, std::uint16_t* v) -> HWL_STATUS {
    *v = 0x796D;
    return Answer();
  };
  Ops().ReadPhyRegister16Ex = [](HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t* v) -> HWL_STATUS {
    *v = 0x0C00;
    return Answer();
  };
  Ops().WritePhyRegister16 = [](HwlAdapter*, std::uint32_t, std::uint16_t) { return Answer(); };
  Ops().WritePhyRegister16Ex = [](HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t) { return Answer(); };
  Ops().ReadMphyRegister = [](HwlAdapter*, std::uint32_t, std::uint32_t* v) -> HWL_STATUS {
    *v = 0x0042;
    return Answer();
  };
  Ops().WriteMphyRegister = [](HwlAdapter*, std::uint32_t, std::uint32_t) { return Answer(); };
  const auto access_all = [this] {
    std::uint16_t value = 0;
    // Run once answering success and once failing: only the traces are asked about.
    (void)HwlReadPhyRegister16(adapter_, 0x01, &value);
    (void)HwlReadPhyRegister16Ex(adapter_, 0x300, 0x11, &value);
    (void)HwlWritePhyRegister16(adapter_, 0x00, 0x1340);
    (void)HwlWritePhyRegister16Ex(adapter_, 0x300, 0x10, 0x0100);
    std::uint32_t mphy = 0;
    (void)HwlReadMphyRegister(adapter_, 0x8E, &mphy);
    (void)HwlWriteMphyRegister(adapter_, 0x8E, 0x0001);
  };
  access_all();
  gSeen.answer = status::kHardwareFailure;
  access_all();
  EXPECT_EQ(Trace(), (Lines{
                         "00000080 Read PHY Register offset 0x00000001 = 0x796d\n",
                         "00000080 Read PHY Register page 0x0300, offset 0x00000011 = 0x0c00\n",
                         "00000100 Write PHY Register offset 0x00000000 = 0x1340\n",
                         "00000100 Write PHY Register page 0x0300, offset 0x00000010 = 0x0100\n",
                         "00000080 Read mPHY Register offset 0x0000008e = 0x0042\n",
                         "00000100 Write mPHY Register offset 0x0000008e = 0x0001\n",
                         "00000080 FAILED to read PHY Register offset 0x00000001\n",
                         "00000080 FAILED to read PHY Register page 0x0300, offset 0x00000011\n",
                         "00000100 FAILED to Write PHY Register offset 0x00000000\n",
                         "00000100 FAILED to Write PHY Register page 0x0300, offset 0x00000010\n",
                         "00000080 FAILED to read mPHY Register offset 0x0000008e\n",
                         "00000100 FAILED to Write mPHY Register offset 0x0000008e\n",
                     }));
}

TEST_F(GenericApi, EepromWordsAreTracedWithTheirOutcome) {
  HwlSetDebugMask(0x40000);
  gSeen.eeprom = {0x0000, 0x1234, 0x0000};
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 1, &value), status::kNotImplemented);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 1, 0x1234), status::kNotImplemented);
  Ops().ReadEeprom16 = ReadWord;
  Ops().WriteEeprom16 = WriteWord;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 1, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 2, 0xBEEF), HWL_SUCCESS);
  gSeen.failing_word = 2;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 2, &value), gFailure);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 2, 0xBEEF), gFailure);
  EXPECT_EQ(HwlReadEeprom16(adapter_, 2, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(Trace(), (Lines{
                         "00040000 Read from word 1 failed code c86a0003 Not Implemented",
                         "00040000 Write to word 1 failed code c86a0003 Not Implemented",
                         "00040000 Read 0x1234 from word 0x0001\n",
                         "00040000 Wrote 0xbeef to word 2\n",
                         "00040000 Read from word 2 failed code c86a2019 Hardware Failure",
                         "00040000 Write to word 2 failed code c86a2019 Hardware Failure",
                     }));
}

TEST_F(GenericApi, AFirmwareLoadIsTracedWithItsOutcome) {
  HwlSetDebugMask(0x810000);
  const std::uint8_t image[16] = {};
  EXPECT_EQ(HwlLoadFirmware(adapter_, nullptr, 16), HWL_INVALID_PARAMETER);
  EXPECT_EQ(Trace(), Lines{});
  Ops().LoadFirmware = [](HwlAdapter*, const void*, std::uint32_t) { return Answer(); };
  EXPECT_EQ(HwlLoadFirmware(adapter_, image, sizeof(image)), HWL_SUCCESS);
  gSeen.answer = gFailure;
  EXPECT_EQ(HwlLoadFirmware(adapter_, image, sizeof(image)), gFailure);
  EXPECT_EQ(Trace(), (Lines{
                         "00010000 Firmware loaded successfully.",
                         "00810000 Firmware load failed with status code -932569063: Hardware Failure",
                     }));
}

// ---- MSI-X window, PHY identifier, unit callbacks ------------------------------------------------------
TEST_F(GenericApi, MsixIndicesMustLieInsideTheWindow) {
  Ops().GetMsixBarSize = [](HwlAdapter*) -> std::uint32_t { return 0x4000; };
  Ops().ReadMsixBar32 = [](HwlAdapter*, std::uint32_t index, std::uint32_t* value) -> HWL_STATUS {
    gSeen.reads.push_back(index);
    *value = 0;
    return 0;
  };
  Ops().WriteMsixBar32 = [](HwlAdapter*, std::uint32_t index, std::uint32_t) -> HWL_STATUS {
    gSeen.reads.push_back(index);
    return 0;
  };
  const struct Case {
    std::uint32_t index;
    HWL_STATUS status;
  } kCases[] = {
      {0, 0}, {0xFFF, 0}, {0x1000, 1},  // the byte offset equals the window size
      {0x40000000, 1},                  // its byte offset wraps to 0 in 32 bits
      {0x40000FFF, 1}, {0xFFFFFFFF, 1},
  };
  std::vector<std::uint32_t> called;
  for (const Case& c : kCases) {
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadMsixBar32(adapter_, c.index, &value), c.status) << std::hex << c.index;
    EXPECT_EQ(HwlWriteMsixBar32(adapter_, c.index, 1), c.status) << std::hex << c.index;
    if (c.status == 0) called.insert(called.end(), {c.index, c.index});
  }
  EXPECT_EQ(gSeen.reads, called);
  // Without a window every index is outside it.
  Ops().GetMsixBarSize = nullptr;
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMsixBar32(adapter_, 0, &value), HWL_INVALID_PARAMETER);
}

TEST_F(GenericApi, TheHighHalfOfThePhyIdentifierReportsAFailedRead) {
  std::uint16_t high = 0xBEEF;
  EXPECT_EQ(HwlGetPhyIdHigh(adapter_, &high), status::kNotImplemented);
  EXPECT_EQ(high, 0);
  Ops().GetPhyId = [](HwlAdapter*, std::uint32_t* id) -> HWL_STATUS {
    *id = 0x01410CC2;
    return Answer();
  };
  EXPECT_EQ(HwlGetPhyIdHigh(adapter_, &high), HWL_SUCCESS);
  EXPECT_EQ(high, 0x0141);
  gSeen.answer = gFailure;
  EXPECT_EQ(HwlGetPhyIdHigh(adapter_, &high), gFailure);
  EXPECT_EQ(high, 0) << "never the half of an identifier that was not read";
  EXPECT_EQ(HwlGetPhyIdHigh(adapter_, nullptr), HWL_INVALID_PARAMETER);
}

TEST_F(GenericApi, UnitSwitchesCallTheirCallbacksAfterSuccess) {
  HwlSetDebugMask(0x10800);
  std::vector<std::string> events;
  const auto note = [](void* context) { static_cast<std::vector<std::string>*>(context)->push_back("transmit"); };
  const auto note_rx = [](void* context) { static_cast<std::vector<std::string>*>(context)->push_back("receive"); };
  ASSERT_EQ(HwlRegisterEventCallback(adapter_, note, HWL_EVENT_TRANSMIT_UNIT, &events), HWL_SUCCESS);
  ASSERT_EQ(HwlRegisterEventCallback(adapter_, note_rx, HWL_EVENT_RECEIVE_UNIT, &events), HWL_SUCCESS);
  Ops().SetTransmitUnit = [](HwlAdapter*, std::uint8_t) { return Answer(); };
  Ops().SetReceiveUnit = [](HwlAdapter*, std::uint8_t) { return Answer(); };
  EXPECT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 0), HWL_SUCCESS);
  gSeen.answer = gFailure;
  EXPECT_EQ(HwlSetTransmitUnit(adapter_, 1), gFailure);
  EXPECT_EQ(HwlSetReceiveUnit(adapter_, 1), gFailure);
  EXPECT_EQ(events, (std::vector<std::string>{"transmit", "receive"}));
  EXPECT_EQ(Trace(), (Lines(2, "00010800 Calling user-registered start event callback.\n")));
}

// ---- outs the entry points fill themselves -----------------------------------------------------------
TEST_F(GenericApi, InformationOutsAreZeroedWhereTheModuleHasNone) {
  std::uint32_t mask = 7, table = 7, capability = 7, msi = 7;
  std::uint64_t bar = 7;
  std::uint8_t present = 7, msi_present = 7;
  EXPECT_EQ(HwlGetMsixInfo(adapter_, &mask, &bar, &table, &capability, &present), status::kNotImplemented);
  EXPECT_EQ(HwlGetMsiInfo(adapter_, &msi, &msi_present), status::kNotImplemented);
  EXPECT_EQ(mask | bar | table | capability | present | msi | msi_present, 0u);
  EXPECT_EQ(HwlGetMsixInfo(adapter_, &mask, nullptr, &table, &capability, &present), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetMsiInfo(adapter_, &msi, nullptr), HWL_INVALID_PARAMETER);

  // The hardware record is zeroed before the module fills it, and only its 40 bytes.
  std::uint8_t record[44];
  std::memset(record, 0xEE, sizeof(record));
  EXPECT_EQ(HwlGetHardwareInfoRecord(adapter_, record), status::kNotImplemented);
  EXPECT_EQ(std::vector<std::uint8_t>(record, record + 40), std::vector<std::uint8_t>(40, 0));
  EXPECT_EQ(record[40], 0xEE);

  // Each queue-layout out the caller gives reads 1 unless the module says otherwise.
  std::uint32_t first = 7, second = 7;
  std::uint8_t third = 7;
  EXPECT_EQ(HwlGetQueueLayout(adapter_, &first, &second, &third), 0u);
  EXPECT_EQ(first + second + third, 3u);
  Ops().GetQueueLayout = [](HwlAdapter*, std::uint32_t* f, std::uint32_t*, std::uint8_t*) -> std::uint32_t {
    *f = 4;
    return 2;
  };
  EXPECT_EQ(HwlGetQueueLayout(adapter_, &first, nullptr, &third), 2u);
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(third, 1u);
}

// ---- manageability checksums --------------------------------------------------------------------------
TEST_F(GenericApi, ManageabilityChecksumsAreUpdatedOrValidatedThroughOneEntry) {
  Ops().EvaluateManageabilityCrcs = [](HwlAdapter*, std::uint16_t* image, std::uint32_t size,
                                       std::uint8_t update) -> HWL_STATUS {
    gSeen.flags.push_back(update);
    gSeen.reads.push_back(image == nullptr ? size : 1000 + size);
    return gFailure;
  };
  Ops().UpdateEepromChecksum = [](HwlAdapter*) { return Answer(); };
  std::uint16_t image[16] = {};
  EXPECT_EQ(HwlUpdateManageabilityCrcs(adapter_, image, 16), gFailure);
  EXPECT_EQ(HwlValidateManageabilityCrcs(adapter_, image, 16), gFailure);
  gSeen.answer = 0x1234;
  EXPECT_EQ(HwlUpdateEepromChecksums(adapter_), 0x1234u) << "the EEPROM checksum's status alone";
  EXPECT_EQ(gSeen.flags, (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(gSeen.reads, (std::vector<std::uint32_t>{1016, 1016, 0})) << "the device itself: no image, size 0";
  EXPECT_EQ(gSeen.calls, 1);
}

}  // namespace
