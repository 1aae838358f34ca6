// The Microwire EEPROM. Every control-byte access is a read-modify-write of
// the CSR's EEPROM control byte; every delay is a busy wait. An unmeasured
// part is measured at its first access, so the address width and the
// checksum's range are always the part's own.
#include "fe100_eeprom.h"

#include <cstdio>

#include "fe100_i_devices.h"
#include "fe100_i_registers.h"
#include "fe100_polls.h"
#include "hwl_defaults.h"
#include "hwl_eeprom.h"
#include "hwl_status.h"

namespace {

constexpr std::uint8_t kClock = 0x01;
constexpr std::uint8_t kSelect = 0x02;
constexpr std::uint8_t kDataOut = 0x04;  // to the part
constexpr std::uint8_t kDataIn = 0x08;   // from the part

std::uint8_t Read(HwlAdapter* adapter) { return _HwlFe100Csr8(adapter, FE100_CSR_EEPROM_CONTROL); }
void Write(HwlAdapter* adapter, std::uint8_t value) { _HwlFe100SetCsr8(adapter, FE100_CSR_EEPROM_CONTROL, value); }

void Standby(HwlAdapter* adapter) {
  const std::uint8_t control = Read(adapter);
  Write(adapter, control & ~kSelect);
  HwlDelayMicroseconds(10);
  Write(adapter, control | kSelect);
}

void ClockPulse(HwlAdapter* adapter) {
  const std::uint8_t control = Read(adapter);
  Write(adapter, control | kClock);
  HwlDelayMicroseconds(5);
  Write(adapter, control & ~kClock);
  HwlDelayMicroseconds(5);
}

void Prepare(HwlAdapter* adapter) { Write(adapter, Read(adapter) & ~(kClock | kDataOut | kDataIn)); }

void Release(HwlAdapter* adapter) {
  Write(adapter, Read(adapter) & ~(kSelect | kDataOut));
  ClockPulse(adapter);
}

void ShiftOut(HwlAdapter* adapter, std::uint32_t value, std::uint32_t count) {
  for (std::uint32_t bit = count; bit-- > 0;) {
    std::uint8_t control = Read(adapter);
    control = ((value >> bit) & 1) != 0 ? control | kDataOut : control & ~kDataOut;
    Write(adapter, control);
    HwlDelayMicroseconds(5);
    ClockPulse(adapter);
  }
}

// The part raises its data line when a write is done.
bool WaitReady(HwlAdapter* adapter) {
  Standby(adapter);
  for (std::uint32_t poll = 0; poll < gFe100Polls.EepromReady; ++poll) {
    HwlDelayMicroseconds(5);
    if ((Read(adapter) & kDataIn) != 0) return true;
    HwlDelayMicroseconds(5);
  }
  return false;
}

std::uint16_t Words(HwlAdapter* adapter) {
  Fe100Context* context = Fe100Ctx(adapter);
  return context->eeprom_words != 0 ? context->eeprom_words : _HwlFe100MeasureEeprom(adapter);
}

std::uint32_t AddressBits(std::uint16_t words) { return words == 64 ? 6 : 8; }

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

}  // namespace

std::uint16_t _HwlFe100MeasureEeprom(HwlAdapter* adapter) {
  std::uint32_t size = 1;
  Prepare(adapter);
  Standby(adapter);
  ShiftOut(adapter, 0b110, 3);
  std::uint8_t control = Read(adapter);
  // The part answers its last address bit with a 0.
  do {
    size *= 2;
    Write(adapter, static_cast<std::uint8_t>((control & ~kDataOut) | kDataIn));
    HwlDelayMicroseconds(5);
    ClockPulse(adapter);
    control = Read(adapter);
    if (size > 256) {
      size = 256;
      break;
    }
  } while ((control & kDataIn) != 0);
  for (int bit = 0; bit < 16; ++bit) {  // the word at address 0, discarded
    Write(adapter, 0x01);
    HwlDelayMicroseconds(5);
    (void)Read(adapter);
    HwlDelayMicroseconds(5);
    Write(adapter, 0x00);
    HwlDelayMicroseconds(5);
  }
  Release(adapter);
  Fe100Ctx(adapter)->eeprom_words = static_cast<std::uint16_t>(size);
  return static_cast<std::uint16_t>(size);
}

HWL_STATUS _HwlFe100GetEepromSize(HwlAdapter* adapter, std::uint32_t* words) {
  if (words == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *words = Words(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100ReadEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t* value) {
  if (adapter == nullptr || value == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint16_t words = Words(adapter);
  if (index >= words) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  Prepare(adapter);
  Standby(adapter);
  ShiftOut(adapter, 0b110, 3);
  ShiftOut(adapter, index, AddressBits(words));
  const std::uint8_t control = Read(adapter);
  std::uint16_t word = 0;
  for (int bit = 0; bit < 16; ++bit) {
    Write(adapter, control | kClock);
    HwlDelayMicroseconds(5);
    word = static_cast<std::uint16_t>(word << 1 | ((Read(adapter) & kDataIn) != 0 ? 1 : 0));
    HwlDelayMicroseconds(5);
    Write(adapter, control & ~kClock);
    HwlDelayMicroseconds(5);
  }
  Release(adapter);
  *value = word;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100WriteEeprom16(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  if (adapter == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint16_t words = Words(adapter);
  if (index >= words) return HwlStatus(kHwlEepromIndexIsBadOrOutOfRange);
  const std::uint32_t bits = AddressBits(words);
  Prepare(adapter);
  Standby(adapter);
  ShiftOut(adapter, 0x13u << (bits - 2), bits + 3);  // write enable
  Standby(adapter);
  (void)WaitReady(adapter);  // nothing is being written yet
  ShiftOut(adapter, 0b101, 3);
  ShiftOut(adapter, index, bits);
  ShiftOut(adapter, value, 16);
  // A part that never finishes has not taken the word; the caller hears so.
  const bool written = WaitReady(adapter);
  Standby(adapter);
  ShiftOut(adapter, bits == 6 ? 0x10Fu : 0x43Cu, bits + 3);  // write disable
  if (written) (void)WaitReady(adapter);                     // a stuck part is not waited for twice
  Release(adapter);
  return written ? HWL_SUCCESS : HwlStatus(kHwlEepromWriteFailure);
}

HWL_STATUS _HwlFe100CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum) {
  if (checksum == nullptr) return 1;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint16_t words = Words(adapter);
  std::uint16_t sum = 0;
  for (std::uint32_t index = 0; index + 1 < words; ++index) {
    std::uint16_t word = 0;
    (void)_HwlFe100ReadEeprom16(adapter, index, &word);  // every index is in range
    sum = static_cast<std::uint16_t>(sum + word);
  }
  *checksum = static_cast<std::uint16_t>(FE100_EEPROM_CHECKSUM_TOTAL - sum);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100UpdateEepromChecksum(HwlAdapter* adapter) {
  std::uint16_t checksum = 0;
  HWL_STATUS status = _HwlFe100CalculateEepromChecksum(adapter, &checksum);
  if (status != HWL_SUCCESS) return status;
  status = _HwlFe100WriteEeprom16(adapter, Words(adapter) - 1u, checksum);
  std::uint16_t word = 0;
  (void)_HwlFe100ReadEeprom16(adapter, 0, &word);  // the part back in read mode
  return status;
}

std::uint32_t _HwlFe100GetManageabilityCrcType(HwlAdapter* adapter, std::uint32_t, std::uint32_t) {
  if (adapter == nullptr) return 0;
  if (adapter->DeviceId == kFe100Lists.early_manageability_device && adapter->RevisionId < 15) return 0;
  if (_HwlFe100Generation(adapter) < 5) return 0;
  return 1;
}

HWL_STATUS _HwlFe100EvaluateManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                              std::uint8_t update) {
  if (_HwlFe100GetManageabilityCrcType(adapter, 0, 0) != 1) return HWL_SUCCESS;
  return _HwlEvaluateAsf1Crc(adapter, image, words, 0xF7, 0x80, update);
}

HWL_STATUS _HwlFe100WriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                     std::uint8_t overwrite_mac, std::uint16_t* previous) {
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  // Without the flag the part keeps its station address (words 0-2).
  const HWL_STATUS status =
      _HwlWriteEepromImageWords(adapter, image, words, overwrite_mac == 0 ? 3 : 0, previous, _HwlFe100WriteEeprom16);
  if (status != HWL_SUCCESS) return status;
  return HwlUpdateEepromChecksums(adapter);
}

HWL_STATUS _HwlFe100GetEepromVersionString(HwlAdapter* adapter, char* text) {
  if (adapter == nullptr || text == nullptr) return 1;
  const std::uint32_t generation = _HwlFe100Generation(adapter);
  std::uint16_t version = 0;
  std::uint16_t extra = 0;
  HWL_STATUS status = HwlReadEeprom16(adapter, 8, &version);
  if (status == HWL_SUCCESS) status = HwlReadEeprom16(adapter, 9, &extra);
  if (status != HWL_SUCCESS) return status;
  if (generation < 6) return HwlStatus(kHwlNotImplemented);
  if (version == 0xFFFF && extra == 0xFFFF) return HwlStatus(kHwlNotImplemented);
  std::snprintf(text, 12, "%d.%d.%d", version >> 12, (version >> 4) & 0xFF, version & 0xF);
  return HWL_SUCCESS;
}

bool _HwlFe100IsEepromWord13Flagged(HwlAdapter* adapter) {
  std::uint16_t word = 0;
  if (HwlReadEeprom16(adapter, 13, &word) != HWL_SUCCESS) return false;
  return (word & 0xC000) == 0x8000;
}
