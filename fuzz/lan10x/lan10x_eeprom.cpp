// The early 10-gigabit shared code's readers of its 64-word Microwire EEPROM
// over any image: the read of every word into the record's shadow with its
// checksum and signature checks, the accessors of the fields, the optics
// identification from the device ID word, and the module's choice of flash
// window from the checksum and word 15. The EEPROM is a Microwire part on
// the lines of the EEPROM control register that the context's register
// accesses reach; no adapter is opened.
//
// Input: byte 0 the settings (bits 0-3 the accessor called on a refused
// image, modulo 14; bit 4 the MDIO busy bit never clears), then the five
// 16-bit optics vendor registers, then the words, little-endian (at most 64;
// the rest erased, 0xFFFF).
//
// The shadow holds the words as read, word 10 cleared on a bad checksum;
// the answer is exactly "the sum is 0xBABA and word 10 has bits 15-14 = 01".
// A kept image serves every accessor from the shadow with no EEPROM cycle;
// a refused one gives 0 (or leaves the MAC buffer alone) and is read again,
// whole, by the accessor. Every cycle is a read of a word in 0-63, nothing
// is written to the part, the optics code is the device ID's (0 for an
// unknown one), and a window code from a bad image is never used. The
// controller's register entries are the target's own, without coverage
// hooks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/module2/xge10_i_flash.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_adapter.h"
#include "hwl_internal.h"
#include "shared/lan10x/lan10x_hw.h"
#include "sim/devices/blocks/serial_eeprom.h"

namespace {

using fuzz::Check;
using Words = std::vector<std::uint16_t>;

constexpr std::size_t kHeader = 11;
constexpr std::uint32_t kVendorRegister = 0x803A;

// The controller the record reaches: the EEPROM on the lines of its control
// register, and an MDIO pair in front of the optics' vendor registers.
struct Controller {
  sim::MicrowireEeprom eeprom{Words(LAN10X_EEPROM_WORDS, 0xFFFF), 6};
  std::uint32_t eecd = 0;
  std::uint32_t mdio_command = 0;
  std::uint32_t mdio_register = 0;
  std::uint32_t mdio_data = 0;
  std::array<std::uint16_t, 5> vendor{};
  bool mdio_stuck = false;
  std::size_t other_writes = 0;
};
Controller* gController = nullptr;

// The controller's registers serve the input and hold no code under test:
// left out of the coverage instrumentation, as every clock edge of a
// bit-banged word passes them several times, and their comparison hooks cost
// more than the rest of the access.
#define CONTROLLER_SERVES_THE_INPUT __attribute__((no_sanitize("coverage")))

CONTROLLER_SERVES_THE_INPUT HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  Controller& c = *gController;
  switch (offset) {
    case LAN10X_EECD:
      *value = (c.eecd & ~LAN10X_EECD_DO) | (c.eeprom.DataOut() ? LAN10X_EECD_DO : 0);
      break;
    case LAN10X_MDIO_CMD:
      *value = c.mdio_command;
      break;
    case LAN10X_MDIO_DATA:
      *value = c.mdio_data;
      break;
    default:
      *value = 0;
  }
  return HWL_SUCCESS;
}

CONTROLLER_SERVES_THE_INPUT HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Controller& c = *gController;
  if (offset == LAN10X_EECD) {
    c.eecd = value;
    c.eeprom.SetLines((value & LAN10X_EECD_CS) != 0, (value & LAN10X_EECD_SK) != 0, (value & LAN10X_EECD_DI) != 0);
    return HWL_SUCCESS;
  }
  if (offset == LAN10X_MDIO_DATA) {
    c.mdio_data = value;
    return HWL_SUCCESS;
  }
  if (offset != LAN10X_MDIO_CMD) {
    ++c.other_writes;
    return HWL_SUCCESS;
  }
  c.mdio_command = c.mdio_stuck ? value : value & ~LAN10X_MDIO_BUSY;
  const std::uint32_t reg = value & 0xFFFF;
  const std::uint32_t device = (value >> 16) & 0x1F;
  const std::uint32_t address = (value >> 21) & 0x1F;
  if ((value & 0x0C000000) == 0) {
    c.mdio_register = reg;  // an address cycle
  } else if ((value & 0x08000000) != 0) {
    const std::uint32_t index = c.mdio_register - kVendorRegister;
    const bool vendor = device == 1 && address == 0 && index < c.vendor.size();
    c.mdio_data = (c.mdio_data & 0xFFFF) | std::uint32_t{vendor ? c.vendor[index] : std::uint16_t{0}} << 16;
  }
  return HWL_SUCCESS;
}

// The record on an adapter whose register entries are the controller's.
class Context {
 public:
  Context() {
    HWL_DEVICE_LOCATION location{};
    Check(_HwlAllocateAdapterHandle(&location, &adapter_) == HWL_SUCCESS, "no adapter record");
    adapter_->Operations.ReadMacRegister32 = ReadRegister;
    adapter_->Operations.WriteMacRegister32 = WriteRegister;
  }
  lan10x_hw Fresh() const {
    lan10x_hw hw{};
    hw.adapter = adapter_;
    hw.mac_type = 1;
    hw.adapter_stopped = 1;
    return hw;
  }

 private:
  HwlAdapter* adapter_ = nullptr;
};

std::uint16_t Sum(const Words& words, std::size_t count) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint16_t>(sum + words[i]);
  return sum;
}

// The cycles since the last look, each the read of one word in range: the
// words read, in order.
std::vector<std::uint32_t> ReadCycles(sim::MicrowireEeprom& eeprom) {
  std::vector<std::uint32_t> addresses;
  for (const sim::SerialEepromCycle& cycle : eeprom.log) {
    Check(cycle.outcome == sim::SerialEepromOutcome::kRead && cycle.words.size() == 1, "not the read of one word");
    Check(cycle.address < LAN10X_EEPROM_WORDS, "a read past the part");
    addresses.push_back(cycle.address);
  }
  eeprom.log.clear();
  return addresses;
}

std::vector<std::uint32_t> EveryWord() {
  std::vector<std::uint32_t> addresses(LAN10X_EEPROM_WORDS);
  for (std::uint32_t i = 0; i < LAN10X_EEPROM_WORDS; ++i) addresses[i] = i;
  return addresses;
}

// What an accessor answers, as a 32-bit value (the MAC address packed).
using Accessor = std::uint64_t (*)(lan10x_hw*);
std::uint64_t Mac(lan10x_hw* hw) {
  std::uint8_t address[6];
  std::memset(address, 0xA5, sizeof address);
  lan10x_get_ee_mac_addr(hw, address);
  std::uint64_t packed = 0;
  for (int i = 5; i >= 0; --i) packed = packed << 8 | address[i];
  return packed;
}
constexpr Accessor kAccessors[] = {
    Mac,
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_word3(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_words8_9(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_word10(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_word11(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_word12(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_device_id(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_word14(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_word15(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_word32(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_byte68(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_ee_byte69(hw); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_eeprom_word(hw, 63); },
    [](lan10x_hw* hw) -> std::uint64_t { return lan10x_get_eeprom_word(hw, 64); },
};
constexpr std::size_t kAccessorCount = sizeof kAccessors / sizeof kAccessors[0];

// What each accessor answers from a kept image.
std::uint64_t Expected(std::size_t accessor, const Words& w) {
  switch (accessor) {
    case 0:
      return std::uint64_t{w[0]} | std::uint64_t{w[1]} << 16 | std::uint64_t{w[2]} << 32;
    case 1:
      return w[3];
    case 2:
      return w[8] | std::uint32_t{w[9]} << 16;
    case 3:
      return w[10];
    case 4:
      return w[11];
    case 5:
      return w[12];
    case 6:
      return w[13];
    case 7:
      return w[14];
    case 8:
      return w[15];
    case 9:
      return w[32];
    case 10:
      return w[34] & 0xFF;
    case 11:
      return w[34] >> 8;
    case 12:
      return w[63];
    default:
      return 0;  // past the part
  }
}

std::uint32_t ExpectedOptics(const Controller& c, std::uint16_t device_id) {
  static constexpr char kOwn[] = "ARVAN";
  switch (device_id) {
    case LAN10X_DEV_ID_OPTICS_A:
      return lan10x_phy_morvit_b;
    case LAN10X_DEV_ID_OPTICS_B:
      for (std::size_t i = 0; i < c.vendor.size(); ++i) {
        if (c.vendor[i] != static_cast<std::uint8_t>(kOwn[i])) return lan10x_phy_g6005;
      }
      return lan10x_phy_morvit_a;
    case LAN10X_DEV_ID_OPTICS_C:
      return lan10x_phy_g6104;
    default:
      return lan10x_phy_unknown;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  // One machine, controller and adapter record for the run: an input only
  // changes the part's words and the record, both made again each time.
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static Context* const context = [] {
    gController = new Controller;
    auto* made = new Context;
    run->Keep();
    return made;
  }();
  run->BeginInput();

  Controller& c = *gController;
  const std::uint8_t settings = data[0];
  const std::size_t refused_accessor = (settings & 0x0F) % kAccessorCount;
  c.mdio_stuck = (settings & 0x10) != 0;
  for (std::size_t i = 0; i < c.vendor.size(); ++i) {
    c.vendor[i] = static_cast<std::uint16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  }
  Words image(LAN10X_EEPROM_WORDS, 0xFFFF);
  for (std::size_t i = 0; i < LAN10X_EEPROM_WORDS && kHeader + 2 * i + 1 < size; ++i) {
    image[i] = static_cast<std::uint16_t>(data[kHeader + 2 * i] | data[kHeader + 2 * i + 1] << 8);
  }
  c.eeprom.words() = image;
  c.eecd = 0;
  c.mdio_command = 0;
  c.mdio_data = 0;
  c.other_writes = 0;
  c.eeprom.log.clear();
  lan10x_hw hw = context->Fresh();

  // The whole image into the shadow.
  const bool checksum_good = Sum(image, LAN10X_EEPROM_WORDS) == LAN10X_EEPROM_SUM;
  const bool kept = checksum_good && (image[10] & 0xC000) == 0x4000;
  Check(lan10x_get_eeprom_data(&hw) == kept, "the image's answer is not its checksum and signature");
  Check(ReadCycles(c.eeprom) == EveryWord(), "not one read of each word, in order");
  Words shadow(hw.eeprom_shadow, hw.eeprom_shadow + LAN10X_EEPROM_WORDS);
  Words read = image;
  if (!checksum_good) read[10] = 0;
  Check(shadow == read, "the shadow is not the words as read");

  // The accessors: all from the shadow of a kept image; one, on a refused
  // image, reads the part again and answers nothing.
  if (kept) {
    for (std::size_t i = 0; i < kAccessorCount; ++i) {
      Check(kAccessors[i](&hw) == Expected(i, image), "an accessor's answer is not its word");
    }
    Check(ReadCycles(c.eeprom).empty(), "an accessor read a kept image again");
  } else {
    const std::uint64_t nothing = refused_accessor == 0 ? 0xA5A5A5A5A5A5u : 0;
    Check(kAccessors[refused_accessor](&hw) == nothing, "an accessor answered from a refused image");
    Check(ReadCycles(c.eeprom) == EveryWord(), "a refused image was not read again whole");
  }

  // The optics from the device ID word, whatever it holds.
  hw.device_id = image[13];
  Check(lan10x_identify_phy(&hw) == ExpectedOptics(c, image[13]), "optics not those of the device ID");
  Check(hw.mdio_timed_out == (c.mdio_stuck && image[13] == LAN10X_DEV_ID_OPTICS_B), "MDIO time-out note wrong");

  // The flash window, from the checksum the module computes and word 15.
  const auto checksum = static_cast<std::uint16_t>(LAN10X_EEPROM_SUM - Sum(image, LAN10X_EEPROM_WORDS - 1));
  const std::uint32_t window = _HwlXge10FlashWindowBytes(checksum == image[63], image[15]);
  Check(window == 0x10000 || window == 0x20000 || window == 0x40000 || window == 0x80000, "not a window size");
  Check(checksum_good || window == XGE10_FLASH_DEFAULT_WINDOW, "a bad image chose the window");
  Check(!checksum_good || window == (0x10000u << ((image[15] >> 9) & 3)), "not word 15's window");

  Check(c.eeprom.words() == image, "the part was written");
  Check(c.other_writes == 0, "a register other than the EEPROM's and MDIO's was written");
  run->CheckNothingLeftOnRun();
  return 0;
}
