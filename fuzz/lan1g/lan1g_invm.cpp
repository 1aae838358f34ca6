// The gigabit shared code's integrated-NVM routines over any 64 dwords: the
// word lookup, the NVM read with its defaults, the version search, and the
// firmware-version record that takes the version without a flash.
//
// Input: the word address to look up, the read's 16-bit word offset
// (little-endian) and its word count (0-255), then the dwords, little-endian
// (at most 64; the rest, and a dword cut short, filled with zero bytes).
//
// Every answer is checked against the dwords as the record rules read them:
// the lookup finds the first word-autoload record of the list, the read
// fills exactly its count (each word by its own offset's rule, a missing
// station address word left as it was) and fails exactly when such a word
// is missing, the version search writes only the iNVM bytes, each only
// when found. No routine touches a register but the 64 dwords (and, for the
// version record, EEPROM control) or writes any.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan1g_context.h"
#include "shared/lan1g/lan1g_invm.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kInvm = 0x12120;
constexpr std::uint32_t kDwords = 64;
constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::size_t kHeader = 4;
constexpr std::uint16_t kUntouched = 0xA5A5;
constexpr std::uint8_t kUntouchedByte = 0xEE;

constexpr std::uint16_t kDeviceId = 0x11F1;
constexpr std::uint16_t kVendorId = 0x7A1C;
constexpr std::uint16_t kSubsystemDeviceId = 0x0042;
constexpr std::uint16_t kSubsystemVendorId = 0x7A1D;

using Dwords = std::array<std::uint32_t, kDwords>;

Dwords* gInvm = nullptr;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  if (offset == kEepromControl) {
    *value = 0;  // no flash
    return 0;
  }
  fuzz::Check(offset >= kInvm && offset < kInvm + 4 * kDwords && offset % 4 == 0, "a read outside the iNVM");
  *value = (*gInvm)[(offset - kInvm) / 4];
  return 0;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t, std::uint32_t) {
  fuzz::Fail("a register written");
}

// The records as the hardware walks them.
std::optional<std::uint16_t> Lookup(const Dwords& invm, std::uint32_t address) {
  std::uint32_t i = 0;
  while (i < kDwords) {
    const std::uint32_t type = invm[i] & 0x7;
    if (type == 0) return std::nullopt;
    if (type == 1 && ((invm[i] >> 9) & 0x7F) == address) return static_cast<std::uint16_t>(invm[i] >> 16);
    i += type == 2 ? 2 : type == 4 ? 9 : 1;
  }
  return std::nullopt;
}

// The word a read gives for `word`; none for a missing station address word.
std::optional<std::uint16_t> Expected(const Dwords& invm, std::uint32_t word) {
  if (word <= 2) return Lookup(invm, word);
  switch (word) {
    case 0x0B: return kSubsystemDeviceId;
    case 0x0C: return kSubsystemVendorId;
    case 0x0D: return kDeviceId;
    case 0x0E: return kVendorId;
    case 0x04: return Lookup(invm, word).value_or(0xFFFF);
    case 0x0F: return Lookup(invm, word).value_or(0x7243);
    case 0x13: return Lookup(invm, word).value_or(0x00C1);
    case 0x1C: return Lookup(invm, word).value_or(0x0184);
    case 0x1F: return Lookup(invm, word).value_or(0x200C);
    default: return 0xFFFF;
  }
}

struct Version {
  std::optional<std::uint32_t> version;
  std::optional<std::uint32_t> image_type;
};

Version Search(const Dwords& invm) {
  const auto one = [](std::uint32_t d) { return (d >> 3) & 0x3FF; };
  const auto two = [](std::uint32_t d) { return (d >> 13) & 0x3FF; };
  const auto image = [](std::uint32_t d) { return (d >> 23) & 0x3F; };
  Version found;
  for (std::uint32_t k = 1; k <= 61; ++k) {
    const std::uint32_t r = invm[62 - k];
    const std::uint32_t n = invm[63 - k];
    const bool status = (r & 0x3) != 0;
    if (!found.version) {
      if (k == 1 && one(r) == 0) {
        found.version = 0;
      } else if (k == 1 && two(r) == 0) {
        found.version = one(r);
      } else if ((one(r) == 0 && !status) || (status && k != 1)) {
        found.version = two(n);
      } else if (two(r) == 0 && !status) {
        found.version = one(r);
      }
    }
    if (!found.image_type) {
      if (k == 1 && image(r) == 0) {
        found.image_type = 0;
      } else if ((!status && image(r) == 0) || (status && k != 1)) {
        found.image_type = image(n);
      }
    }
  }
  return found;
}

void CheckLookup(lan1g_hw* hw, const Dwords& invm, std::uint8_t address) {
  std::uint16_t value = kUntouched;
  const std::int32_t status = lan1g_read_invm_word_fennick(hw, address, &value);
  const std::optional<std::uint16_t> expected = Lookup(invm, address);
  fuzz::Check(status == (expected ? 0 : LAN1G_ERR_INVM_VALUE_NOT_FOUND), "lookup: the status");
  fuzz::Check(value == expected.value_or(kUntouched), "lookup: not the first record's value");
}

void CheckRead(lan1g_hw* hw, const Dwords& invm, std::uint16_t offset, std::uint16_t count) {
  std::vector<std::uint16_t> data(count, kUntouched);  // exactly the count: a word more is an overflow
  const std::int32_t status = lan1g_read_invm_fennick(hw, offset, count, data.data());
  bool missing = false;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::optional<std::uint16_t> expected = Expected(invm, std::uint32_t{offset} + k);
    missing = missing || !expected;
    fuzz::Check(data[k] == expected.value_or(kUntouched), "read: a word not by its offset's rule");
  }
  fuzz::Check(status == (missing ? LAN1G_ERR_INVM_VALUE_NOT_FOUND : 0), "read: the status");
}

void CheckVersion(lan1g_hw* hw, const Dwords& invm) {
  const Version expected = Search(invm);
  lan1g_fw_version version;
  std::memset(&version, kUntouchedByte, sizeof version);
  lan1g_fw_version before = version;
  const std::int32_t status = lan1g_read_invm_version(hw, &version);
  fuzz::Check(status == (expected.version || expected.image_type ? 0 : LAN1G_ERR_INVM_VALUE_NOT_FOUND),
              "version: the status");
  if (expected.version) {
    before.invm_major = static_cast<std::uint8_t>((*expected.version >> 4) & 0x3F);
    before.invm_minor = static_cast<std::uint8_t>(*expected.version & 0xF);
  }
  if (expected.image_type) before.invm_image_type = static_cast<std::uint8_t>(*expected.image_type);
  fuzz::Check(std::memcmp(&version, &before, sizeof version) == 0, "version: not the iNVM bytes, or more");

  // The collector clears the record and takes the same bytes without a flash.
  for (const lan1g_mac_type type : {lan1g_wrenby, lan1g_fennick}) {
    hw->mac.type = type;
    lan1g_fw_version record;
    std::memset(&record, kUntouchedByte, sizeof record);
    lan1g_get_fw_version(hw, &record);
    lan1g_fw_version cleared{};
    if (expected.version) {
      cleared.invm_major = before.invm_major;
      cleared.invm_minor = before.invm_minor;
    }
    if (expected.image_type) cleared.invm_image_type = before.invm_image_type;
    fuzz::Check(std::memcmp(&record, &cleared, sizeof record) == 0, "firmware version: not the iNVM bytes alone");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.KeepRecords(false);

  Dwords invm{};
  for (std::size_t i = kHeader; i < size && i < kHeader + 4 * kDwords; ++i) {
    invm[(i - kHeader) / 4] |= std::uint32_t{data[i]} << (8 * ((i - kHeader) % 4));
  }
  gInvm = &invm;
  {
    fuzz::Lan1gContext context(ReadRegister, WriteRegister);
    lan1g_hw* const hw = context.hw();
    hw->mac.type = lan1g_wrenby;
    hw->nvm.type = lan1g_nvm_invm;
    hw->nvm.ops.read = lan1g_read_invm_fennick;
    hw->device_id = kDeviceId;
    hw->vendor_id = kVendorId;
    hw->subsystem_device_id = kSubsystemDeviceId;
    hw->subsystem_vendor_id = kSubsystemVendorId;

    CheckLookup(hw, invm, data[0]);
    CheckRead(hw, invm, static_cast<std::uint16_t>(data[1] | data[2] << 8), data[3]);
    CheckVersion(hw, invm);
  }
  gInvm = nullptr;
  fuzz::Check(machine.allocations.live.empty(), "a heap block is left");
  return 0;
}
