#include "support/eeprom_operations.h"

#include "hwl_status.h"

namespace test {
namespace {

EepromOperations* gBound = nullptr;

bool InRange(HwlAdapter* adapter, std::uint32_t index) {
  return !gBound->range_checked || adapter->EepromInfo.Words == 0 || index < adapter->EepromInfo.Words;
}

HWL_STATUS Read(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  if (gBound == nullptr || !InRange(adapter, index)) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  return gBound->eeprom.Read(index, value) ? HWL_SUCCESS : HwlStatus(kHwlHardwareFailure);
}

HWL_STATUS Write(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  if (gBound == nullptr || !InRange(adapter, index)) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  return gBound->eeprom.Write(index, value) ? HWL_SUCCESS : HwlStatus(kHwlEepromWriteFailure);
}

HWL_STATUS Size(HwlAdapter*, std::uint32_t* words) {
  if (gBound == nullptr) return HwlStatus(kHwlHardwareFailure);
  ++gBound->size_calls;
  *words = gBound->size_words != 0 ? gBound->size_words : static_cast<std::uint32_t>(gBound->eeprom.Size());
  return HWL_SUCCESS;
}

}  // namespace

EepromOperations::EepromOperations(sim::Eeprom& model, HwlAdapterOperations& operations)
    : eeprom(model) {
  gBound = this;
  operations.ReadEeprom16 = Read;
  operations.WriteEeprom16 = Write;
  operations.GetEepromSize = Size;
}

EepromOperations::~EepromOperations() { gBound = nullptr; }

}  // namespace test
