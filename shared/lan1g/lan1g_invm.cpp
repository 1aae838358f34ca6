// The integrated NVM's records, the words they give and the version they
// carry. The dwords are one-time-programmable and come as the part left the
// line: no record, type or length is trusted to stay inside the 64.
#include "lan1g_invm.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "lan1g_osdep.h"

namespace {

// The first dword of a record: bits 2:0 its type.
constexpr std::uint32_t kRecordType = 0x7;
constexpr std::uint32_t kUninitialised = 0;  // ends the list
constexpr std::uint32_t kWordAutoload = 1;
constexpr std::uint32_t kRegisterAutoload = 2;
constexpr std::uint32_t kKey = 4;
constexpr std::uint32_t kRegisterAutoloadDwords = 2;
constexpr std::uint32_t kKeyDwords = 9;
// A word-autoload record: bits 15:9 the word address, bits 31:16 its value.
constexpr std::uint32_t kWordAddressShift = 9;
constexpr std::uint32_t kWordAddressMask = 0x7F;
constexpr std::uint32_t kWordValueShift = 16;

// The version area is dwords 0-61, read from the end.
constexpr std::uint32_t kVersionSteps = 61;
constexpr std::uint32_t kVersionStatus = 0x3;  // bits 1:0
constexpr std::uint32_t kVersionFieldMask = 0x3FF;
constexpr std::uint32_t kVersionFieldOneShift = 3;   // bits 12:3
constexpr std::uint32_t kVersionFieldTwoShift = 13;  // bits 22:13
constexpr std::uint32_t kImageTypeShift = 23;        // bits 28:23
constexpr std::uint32_t kImageTypeMask = 0x3F;
// A version value: bits 9:4 the major number, bits 3:0 the minor.
constexpr std::uint32_t kMajorShift = 4;
constexpr std::uint32_t kMajorMask = 0x3F;
constexpr std::uint32_t kMinorMask = 0xF;

// The station address is NVM words 0 to 2.
constexpr std::uint32_t kStationAddressWords = 3;
// Words served from the PCI IDs the context holds, not from the iNVM.
struct PciWord {
  std::uint32_t word;
  std::uint16_t lan1g_hw::*id;
};
constexpr PciWord kPciWords[] = {
    {.word = 0x0B, .id = &lan1g_hw::subsystem_device_id},
    {.word = 0x0C, .id = &lan1g_hw::subsystem_vendor_id},
    {.word = 0x0D, .id = &lan1g_hw::device_id},
    {.word = 0x0E, .id = &lan1g_hw::vendor_id},
};

// Words looked up in the iNVM, with the value a missing one reads as.
struct InvmDefault {
  std::uint32_t word;
  std::uint16_t value;
};
constexpr InvmDefault kInvmDefaults[] = {
    {.word = 0x04, .value = 0xFFFF},
    {.word = 0x0F, .value = 0x7243},
    {.word = 0x13, .value = 0x00C1},
    {.word = 0x1C, .value = 0x0184},
    {.word = 0x1F, .value = 0x200C},
};

constexpr std::uint16_t kNotMapped = 0xFFFF;

// The dwords a record takes, its first included.
std::uint32_t RecordDwords(std::uint32_t type) {
  if (type == kRegisterAutoload) return kRegisterAutoloadDwords;
  if (type == kKey) return kKeyDwords;
  return 1;
}

std::uint32_t FieldOne(std::uint32_t dword) { return (dword >> kVersionFieldOneShift) & kVersionFieldMask; }
std::uint32_t FieldTwo(std::uint32_t dword) { return (dword >> kVersionFieldTwoShift) & kVersionFieldMask; }
std::uint32_t ImageType(std::uint32_t dword) { return (dword >> kImageTypeShift) & kImageTypeMask; }
std::uint32_t Status(std::uint32_t dword) { return dword & kVersionStatus; }

}  // namespace

std::int32_t lan1g_read_invm_word_fennick(lan1g_hw* hw, std::uint8_t address, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (data == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  std::uint32_t i = 0;
  while (i < LAN1G_INVM_SIZE) {
    const std::uint32_t dword = lan1g_read_reg(hw, LAN1G_INVM_DATA_REG + 4 * i);
    const std::uint32_t type = dword & kRecordType;
    if (type == kUninitialised) break;
    // The first record for a word is the one the hardware loads.
    if (type == kWordAutoload && ((dword >> kWordAddressShift) & kWordAddressMask) == address) {
      *data = static_cast<std::uint16_t>(dword >> kWordValueShift);
      LAN1G_DIAG("%s: Read INVM Word 0x%02x = %x", address, *data);
      return LAN1G_SUCCESS;
    }
    i += RecordDwords(type);
  }
  LAN1G_DIAG("%s: Requested word 0x%02x not found in OTP\n", address);
  return LAN1G_ERR_INVM_VALUE_NOT_FOUND;
}

// Each word by its own offset's rule, so a caller's buffer gets exactly the
// words it asked for: a read of one word at offset 0 fills one word, and a
// read that runs past the station address gives the words after it.
std::int32_t lan1g_read_invm_fennick(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  LAN1G_TRACE_ENTER();
  if (words != 0 && data == nullptr) return LAN1G_ERR_NVM;
  std::int32_t status = LAN1G_SUCCESS;
  for (std::uint32_t k = 0; k < words; ++k) {
    const std::uint32_t word = std::uint32_t{offset} + k;
    std::uint16_t& value = data[k];
    if (word < kStationAddressWords) {
      if (lan1g_read_invm_word_fennick(hw, static_cast<std::uint8_t>(word), &value) != LAN1G_SUCCESS) {
        status = LAN1G_ERR_INVM_VALUE_NOT_FOUND;
      }
      continue;
    }
    const PciWord* pci = std::find_if(std::begin(kPciWords), std::end(kPciWords),
                                      [word](const PciWord& row) { return row.word == word; });
    if (pci != std::end(kPciWords)) {
      value = hw->*pci->id;
      continue;
    }
    const InvmDefault* row = std::find_if(std::begin(kInvmDefaults), std::end(kInvmDefaults),
                                          [word](const InvmDefault& candidate) { return candidate.word == word; });
    if (row == std::end(kInvmDefaults)) {
      LAN1G_DIAG("%s: NVM word 0x%02x is not mapped.\n", word);
      value = kNotMapped;
      continue;
    }
    if (lan1g_read_invm_word_fennick(hw, static_cast<std::uint8_t>(word), &value) != LAN1G_SUCCESS) {
      value = row->value;
    }
  }
  if (status != LAN1G_SUCCESS) LAN1G_DIAG("%s: MAC Addr not found in iNVM\n");
  return status;
}

std::int32_t lan1g_read_invm_version(lan1g_hw* hw, lan1g_fw_version* invm_ver) {
  LAN1G_TRACE_ENTER();
  if (invm_ver == nullptr) return LAN1G_ERR_INVALID_ARGUMENT;
  std::array<std::uint32_t, LAN1G_INVM_SIZE> invm{};
  for (std::uint32_t i = 0; i < LAN1G_INVM_SIZE; ++i) invm[i] = lan1g_read_reg(hw, LAN1G_INVM_DATA_REG + 4 * i);

  // Both searches walk the version area from its end: r is the dword under
  // test, n the one after it (k = 1: dwords 61 and 62; k = 61: dwords 1
  // and 2); each stops at the first rule that applies.
  bool version_found = false;
  std::uint32_t version = 0;
  bool image_found = false;
  std::uint32_t image_type = 0;
  for (std::uint32_t k = 1; k <= kVersionSteps && !(version_found && image_found); ++k) {
    const std::uint32_t r = invm[62 - k];
    const std::uint32_t n = invm[63 - k];
    const bool later_status = Status(r) != 0 && k != 1;
    if (!version_found) {
      version_found = true;
      if (k == 1 && FieldOne(r) == 0) {
        version = 0;
      } else if (k == 1 && FieldTwo(r) == 0) {
        version = FieldOne(r);
      } else if ((FieldOne(r) == 0 && Status(r) == 0) || later_status) {
        version = FieldTwo(n);
      } else if (FieldTwo(r) == 0 && Status(r) == 0) {
        version = FieldOne(r);
      } else {
        version_found = false;
      }
    }
    if (!image_found) {
      image_found = true;
      if (k == 1 && ImageType(r) == 0) {
        image_type = 0;
      } else if ((Status(r) == 0 && ImageType(r) == 0) || later_status) {
        image_type = ImageType(n);
      } else {
        image_found = false;
      }
    }
  }

  if (version_found) {
    invm_ver->invm_major = static_cast<std::uint8_t>((version >> kMajorShift) & kMajorMask);
    invm_ver->invm_minor = static_cast<std::uint8_t>(version & kMinorMask);
  }
  if (image_found) invm_ver->invm_image_type = static_cast<std::uint8_t>(image_type);
  return version_found || image_found ? LAN1G_SUCCESS : LAN1G_ERR_INVM_VALUE_NOT_FOUND;
}
