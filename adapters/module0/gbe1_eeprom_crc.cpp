// The manageability CRCs of a gigabit EEPROM: which areas each MAC code
// carries, where their check words sit, and which CRC type it reports.
//
// Every pointer and count comes from the image (or the EEPROM) and is
// untrusted; the evaluation primitives check each area against the size.
#include <cstdint>

#include "gbe1_eeprom_crc.h"
#include "gbe1_context.h"
#include "hwl_eeprom.h"
#include "hwl_status.h"

namespace {

constexpr std::uint16_t kModeMask = 0x0700;
constexpr std::uint16_t kExtraBlocks = 0x0200;  // the mode that adds the further blocks
constexpr std::uint16_t kNoArea = 0xFFFF;

// One evaluation: the image (or none: the EEPROM) and whether to write.
struct Evaluation {
  HwlAdapter* adapter;
  std::uint16_t* image;
  std::uint32_t words;
  std::uint8_t update;

  [[nodiscard]] HWL_STATUS Read(std::uint32_t index, std::uint16_t* value) const {
    if (_HwlGenericReadEepromWord(adapter, index, image, words, value) != HWL_SUCCESS) {
      return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
    }
    return HWL_SUCCESS;
  }
  // Whether the mode word at `index` asks for the extra blocks.
  [[nodiscard]] HWL_STATUS ExtraBlocks(std::uint32_t index, bool* extra) const {
    std::uint16_t mode = 0;
    const HWL_STATUS status = Read(index, &mode);
    *extra = (mode & kModeMask) == kExtraBlocks;
    return status;
  }
  [[nodiscard]] HWL_STATUS Asf1(std::uint32_t check, std::uint32_t start) const {
    return _HwlEvaluateAsf1Crc(adapter, image, words, check, start, update);
  }
  [[nodiscard]] HWL_STATUS Asf2() const { return _HwlEvaluateAsf2Checksum(adapter, image, words, 0, 0, update); }
  [[nodiscard]] HWL_STATUS Pointer(std::uint32_t index) const {
    return _HwlEvaluatePointerCrc8(adapter, image, words, index, update);
  }
  [[nodiscard]] HWL_STATUS Manageability(std::uint32_t index) const {
    return _HwlEvaluateManageabilityCrc(adapter, image, words, index, update);
  }
  // The pointer CRCs at `indexes` in order, up to the first failure.
  template <std::size_t N>
  [[nodiscard]] HWL_STATUS Pointers(const std::uint32_t (&indexes)[N]) const {
    for (const std::uint32_t index : indexes) {
      const HWL_STATUS status = Pointer(index);
      if (status != HWL_SUCCESS) return status;
    }
    return HWL_SUCCESS;
  }
  // The area whose count of words sits at `count_word`, before its CRC word
  // at 0xB7 + count; none when the count is 0.
  [[nodiscard]] HWL_STATUS CountedAsf1(std::uint32_t count_word) const {
    std::uint16_t count = 0;
    HWL_STATUS status = Read(count_word, &count);
    if (status != HWL_SUCCESS || count == 0) return status;
    return Asf1(0xB7u + count, 2u * count);
  }
};

Evaluation Of(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words, std::uint8_t update) {
  return Evaluation{adapter, image, words, update};
}

}  // namespace

HWL_STATUS _HwlSarrowEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                  std::uint8_t update) {
  const Evaluation e = Of(adapter, image, words, update);
  const HWL_STATUS status = e.Asf1(0xF7, 0x80);
  return status != HWL_SUCCESS ? status : e.Asf2();
}

HWL_STATUS _HwlDunvickEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                   std::uint8_t update) {
  const Evaluation e = Of(adapter, image, words, update);
  bool extra = false;
  HWL_STATUS status = e.ExtraBlocks(0x13, &extra);
  if (status == HWL_SUCCESS) status = e.Asf1(0xF7, 0x80);
  if (status == HWL_SUCCESS) status = e.Pointers({0xFA, 0xFB});
  if (status == HWL_SUCCESS && extra) status = e.Pointers({0xFC, 0xFD});
  return status;
}

HWL_STATUS _HwlOmbreyEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                  std::uint8_t update) {
  const Evaluation e = Of(adapter, image, words, update);
  std::uint16_t layout = 0;
  const HWL_STATUS status = e.Read(0x10, &layout);
  if (status != HWL_SUCCESS) return status;
  return (layout & 0x1) != 0 ? e.Asf1(0x137, 0x100) : e.Asf1(0xF7, 0x80);
}

HWL_STATUS _HwlPrattonEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                   std::uint8_t update) {
  const Evaluation e = Of(adapter, image, words, update);
  bool extra = false;
  HWL_STATUS status = e.ExtraBlocks(0x13, &extra);
  if (status == HWL_SUCCESS && !extra) status = e.CountedAsf1(0x44);
  if (status == HWL_SUCCESS) status = e.Pointer(0x45);
  if (status == HWL_SUCCESS && extra) status = e.Pointers({0x48, 0x44, 0x40, 0x46, 0x47});
  return status;
}

HWL_STATUS _HwlPellamEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                  std::uint8_t update) {
  const Evaluation e = Of(adapter, image, words, update);
  bool extra = false;
  HWL_STATUS status = e.ExtraBlocks(0x54, &extra);
  if (status == HWL_SUCCESS && !extra) status = e.CountedAsf1(0x56);
  if (status == HWL_SUCCESS) status = e.Pointers({0x50, 0x57});
  if (status == HWL_SUCCESS && extra) status = e.Pointers({0x56, 0x58, 0x59, 0x5B});
  return status;
}

HWL_STATUS _HwlTrevantEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                   std::uint8_t update) {
  const Evaluation e = Of(adapter, image, words, update);
  bool extra = false;
  HWL_STATUS status = e.ExtraBlocks(0x54, &extra);
  if (status != HWL_SUCCESS || !extra) return status;
  // The common section, then one per port.
  for (const std::uint32_t index : {0x57u, 0x11u, 0x91u, 0xD1u, 0x111u}) {
    status = e.Manageability(index);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// Every step runs even after one failed, so that an update refreshes every
// area it can; the answer is the last failure seen, else 0.
HWL_STATUS _HwlTamsinEvaluateCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                  std::uint8_t update) {
  const Evaluation e = Of(adapter, image, words, update);
  std::uint16_t base = 0;
  HWL_STATUS status = e.Read(0x51, &base);
  if (status != HWL_SUCCESS) return status;
  if (base == kNoArea) return HWL_SUCCESS;
  const std::uint32_t p = base;
  HWL_STATUS recorded = HWL_SUCCESS;
  const HWL_STATUS unreadable = HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  const auto note = [&recorded, unreadable](HWL_STATUS step, bool absent_is_fine) {
    if (step == HWL_SUCCESS || (absent_is_fine && step == unreadable)) return;
    recorded = step;
  };
  note(e.Pointer(p + 3), false);
  note(e.Pointer(p + 7), true);
  note(e.Pointer(p + 11), false);
  note(e.Manageability(p + 15), true);

  // The mode sits in the word after the start of the block p + 3 points at.
  std::uint16_t block = 0;
  status = e.Read(p + 3, &block);
  bool extra = false;
  if (status == HWL_SUCCESS) status = e.ExtraBlocks(block + 1u, &extra);
  if (status != HWL_SUCCESS) return status;
  if (extra) {
    for (const std::uint32_t offset : {6u, 5u, 8u, 13u, 14u}) note(e.Pointer(p + offset), false);
  }
  return recorded;
}

HWL_STATUS HwlGbe1EvaluateManageabilityCrcs(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                            std::uint8_t update) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  switch (Gbe1MacCode(adapter)) {
    case GBE1_CODE_LOMREY:
    case GBE1_CODE_FENLOW:
      return _HwlEvaluateAsf1Crc(adapter, image, words, 0xF7, 0x80, update);
    case GBE1_CODE_SARROW:
    case GBE1_CODE_NESSIL:
      return _HwlSarrowEvaluateCrcs(adapter, image, words, update);
    case GBE1_CODE_DUNVICK:
      return _HwlDunvickEvaluateCrcs(adapter, image, words, update);
    case GBE1_CODE_OMBREY:
      return _HwlOmbreyEvaluateCrcs(adapter, image, words, update);
    case GBE1_CODE_PRATTONLAN:
      return _HwlPrattonEvaluateCrcs(adapter, image, words, update);
    case GBE1_CODE_PELLAM:
    case GBE1_CODE_CALBRIN:
    case GBE1_CODE_CALBRIN_VF:
      return _HwlPellamEvaluateCrcs(adapter, image, words, update);
    case GBE1_CODE_TREVANT:
      return _HwlTrevantEvaluateCrcs(adapter, image, words, update);
    case GBE1_CODE_TAMSIN:
    case GBE1_CODE_WEXLEY:
    case GBE1_CODE_FENNICK:
      return _HwlTamsinEvaluateCrcs(adapter, image, words, update);
    default:
      return HWL_SUCCESS;
  }
}

std::uint32_t HwlGbe1GetManageabilityCrcType(HwlAdapter* adapter, std::uint32_t, std::uint32_t) {
  switch (Gbe1MacCode(adapter)) {
    case GBE1_CODE_LOMREY:
    case GBE1_CODE_FENLOW:
    case GBE1_CODE_OMBREY:
    case GBE1_CODE_RALVO:
      return 1;
    case GBE1_CODE_SARROW:
    case GBE1_CODE_NESSIL:
    case GBE1_CODE_DUNVICK:
    case GBE1_CODE_PRATTONLAN:
    case GBE1_CODE_PELLAM:
    case GBE1_CODE_CALBRIN:
      return 2;
    default:
      return 0;
  }
}
