// Every output of the public header that the 10-gigabit module fills, each
// given at exactly the size the header declares for it and on the heap,
// where a write past it is caught: on a started controller of each
// generation, whatever each call answers there.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "hwl.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"

namespace lan10g_test {
namespace {

// One output of `count` elements of T, nothing around it.
template <typename T>
T* ExactOutput(std::unique_ptr<T[]>& keep, std::size_t count = 1) {
  keep = std::make_unique<T[]>(count);
  return keep.get();
}

struct HeaderOutputCase {
  const char* name;
  std::function<void(HwlAdapter*)> call;
};

// The calls discard their answers: a generation without the operation may
// refuse it, and it must write nothing past its outputs either way.
const HeaderOutputCase kHeaderOutputs[] = {
    {"GetRegisterSetAddress",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint64_t[]> p;
       (void)HwlGetRegisterSetAddress(a, ExactOutput(p));
     }},
    {"ReadMacRegister32",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v;
       (void)HwlReadMacRegister32(a, 0x8, ExactOutput(v));
     }},
    {"ReadMsixBar32",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v;
       (void)HwlReadMsixBar32(a, 0, ExactOutput(v));
     }},
    {"GetPhyId",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v;
       (void)HwlGetPhyId(a, ExactOutput(v));
     }},
    {"ReadPhyRegister16",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint16_t[]> v;
       (void)HwlReadPhyRegister16(a, 1, ExactOutput(v));
       (void)HwlReadPhyRegister16Ex(a, 0, 1, ExactOutput(v));
       (void)HwlReadExternalPhyRegister(a, 0, 1, ExactOutput(v));
     }},
    {"GetPhyFirmwareVersion",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v;
       (void)HwlGetPhyFirmwareVersion(a, ExactOutput(v));
     }},
    {"ReadSfpEepromByte",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint8_t[]> v;
       (void)HwlReadSfpEepromByte(a, 0, ExactOutput(v));
       (void)HwlReadI2cByte(a, 0, 0xA0, ExactOutput(v));
     }},
    {"ResourceCounts",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v;
       (void)HwlGetTransmitResourceCountOnQueue(a, 0, ExactOutput(v));
       (void)HwlGetReceiveResourceCountOnQueue(a, 0, ExactOutput(v));
       (void)HwlGetTransmitDescriptorCountOnQueue(a, 0, ExactOutput(v));
       (void)HwlGetTxDescriptorCount(a, ExactOutput(v));
       (void)HwlGetRxDescriptorCount(a, ExactOutput(v));
     }},
    {"GetLinkState",
     [](HwlAdapter* a) {
       std::unique_ptr<HwlLinkState[]> v;
       (void)HwlGetLinkState(a, ExactOutput(v));
     }},
    {"GetLinkSettings",
     [](HwlAdapter* a) {
       std::unique_ptr<HwlLinkSettings[]> v;
       (void)HwlGetLinkSettings(a, ExactOutput(v));
     }},
    {"LinkWords",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v;
       (void)HwlGetFlowControlPauseTime(a, ExactOutput(v));
       (void)HwlGetSupportedSpeedDuplex(a, ExactOutput(v));
       (void)HwlGetPhySpeedAbilities(a, ExactOutput(v));
       (void)HwlGetMaxPacketSize(a, ExactOutput(v));
     }},
    {"MacAddresses",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint8_t[]> v;
       (void)HwlReadAdapterMacAddress(a, ExactOutput(v, 6));
       (void)HwlReadEepromMacAddress(a, 0, ExactOutput(v, 6));
     }},
    {"GetReceiveAddress",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint8_t[]> address;
       std::unique_ptr<std::uint64_t[]> pools;
       std::unique_ptr<std::uint8_t[]> valid;
       (void)HwlGetReceiveAddress(a, 0, ExactOutput(address, 6), ExactOutput(pools), ExactOutput(valid));
     }},
    {"EepromWords",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> size;
       std::unique_ptr<std::uint16_t[]> v;
       (void)HwlGetEepromSize(a, ExactOutput(size));
       (void)HwlCalculateEepromSizeWord(a, ExactOutput(v));
       (void)HwlReadEeprom16(a, 0, ExactOutput(v));
       (void)HwlCalculateEepromChecksum(a, ExactOutput(v));
       (void)HwlReadPbaNumber(a, ExactOutput(size));
     }},
    {"GetEepromVersionString",
     [](HwlAdapter* a) {
       std::unique_ptr<char[]> text;
       (void)HwlGetEepromVersionString(a, ExactOutput(text, HWL_EEPROM_VERSION_TEXT_SIZE));
     }},
    {"FlashWords",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v32;
       std::unique_ptr<std::uint16_t[]> v16;
       std::unique_ptr<std::uint8_t[]> v8;
       (void)HwlGetFlashSize(a, ExactOutput(v32));
       (void)HwlGetFlashId(a, ExactOutput(v16));
       (void)HwlGetFlashModuleSize(a, 0, ExactOutput(v32));
       (void)HwlReadFlash32(a, 0, ExactOutput(v32));
       (void)HwlReadFlash16(a, 0, ExactOutput(v16));
       (void)HwlReadFlash8(a, 0, ExactOutput(v8));
     }},
    {"GetFlashInfo",
     [](HwlAdapter* a) {
       std::unique_ptr<HwlFlashInfo[]> v;
       (void)HwlGetFlashInfo(a, ExactOutput(v));
     }},
    {"PacketBuffers",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> first;
       std::unique_ptr<std::uint32_t[]> second;
       (void)HwlReadPacketBuffer32(a, 0, ExactOutput(first));
       (void)HwlGetPacketBufferRange(a, 0, ExactOutput(first), ExactOutput(second));
       (void)HwlReadSecondaryBuffer32(a, 0, ExactOutput(first));
       (void)HwlGetSecondaryBufferRange(a, 0, ExactOutput(first), ExactOutput(second));
     }},
    {"GetMsixInfo",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> mask;
       std::unique_ptr<std::uint64_t[]> bar;
       std::unique_ptr<std::uint32_t[]> table;
       std::unique_ptr<std::uint32_t[]> capability;
       std::unique_ptr<std::uint8_t[]> present;
       (void)HwlGetMsixInfo(a, ExactOutput(mask), ExactOutput(bar), ExactOutput(table), ExactOutput(capability), ExactOutput(present));
       (void)HwlGetMsiInfo(a, ExactOutput(mask), ExactOutput(present));
     }},
    {"GetHardwareInfoRecord",
     [](HwlAdapter* a) {
       std::unique_ptr<HwlHardwareInfo[]> v;
       (void)HwlGetHardwareInfoRecord(a, ExactOutput(v));
     }},
    {"Layouts",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> first;
       std::unique_ptr<std::uint32_t[]> second;
       std::unique_ptr<std::uint8_t[]> flag;
       (void)HwlGetQueueLayout(a, ExactOutput(first), ExactOutput(second), ExactOutput(flag));
       (void)HwlGetVmdqPoolInfo(a, ExactOutput(first), ExactOutput(second));
     }},
    {"TimeSync",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint64_t[]> v;
       (void)HwlGetSystemTime(a, ExactOutput(v));
       (void)HwlReadTxTimestamp(a, ExactOutput(v));
       (void)HwlReadRxTimestamp(a, ExactOutput(v));
       (void)HwlGetTimeSyncValue(a, ExactOutput(v));
     }},
    {"GetManageabilityFilter",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v[5];
       (void)HwlGetManageabilityFilter(a, 0, ExactOutput(v[0]), ExactOutput(v[1]), ExactOutput(v[2]), ExactOutput(v[3]), ExactOutput(v[4]));
     }},
    {"StatusWords",
     [](HwlAdapter* a) {
       std::unique_ptr<std::uint32_t[]> v;
       std::unique_ptr<std::uint8_t[]> hot;
       (void)HwlGetWakeUpStatus(a, ExactOutput(v));
       (void)HwlGetFirmwareStatus(a, ExactOutput(v));
       (void)HwlCheckOverheating(a, ExactOutput(hot));
     }},
};

using Lan10gOutputs = Lan10gControllerTest;

TEST_F(Lan10gOutputs, NoOutputIsWrittenPastTheSizeTheHeaderGivesIt) {
  for (const std::uint16_t device_id : {kDorran, kVelnik, kTessal, kOrvik}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    Open(kOwned);
    ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    for (const HeaderOutputCase& c : kHeaderOutputs) {
      SCOPED_TRACE(c.name);
      c.call(adapter_);
    }
    Close();
  }
}

}  // namespace
}  // namespace lan10g_test
