// The lan10o module's sectioned EEPROM on any image: the layout loader, the
// signatures, the checksum of section 2, the MAC address, the PHY identity
// and image writes, against a word controller the target plays over the
// input's 1024 words (a command may stay busy for a few polls, or for ever
// on one word). The layout loaded at the input's start must be the one the
// headers give, no start wrapping into the image.
//
// Input: byte 0 the settings (bits 0-1 the polls a command stays busy; bit 2
// a word whose commands never end, the next two bytes; bit 3 the image
// starts blank, else from a well-formed one; bit 4 the adapter is function
// 1), then a count byte and that many patches of the image (10-bit word,
// 16-bit value), then steps, each an operation byte (modulo 9) and its
// operands (0 once the input has run out):
//   0 read a word (16-bit index); 1 write one (16-bit index, value);
//   2 the checksum, its verification and the signature of a section (byte);
//   3 the checksum update; 4 the MAC address read;
//   5 the MAC address written (flag byte, six bytes);
//   6 the PHY identified again;
//   7 an image written (16-bit count modulo 1100, the keep flag byte, with
//     or without the part's words as the previous image; its words are the
//     part's with a patch);
//   8 an image copied to a buffer (the two 16-bit counts modulo 1100).
//
// The adapter is opened once for the run (no hardware work); each input
// gives the part its image and makes the module load the layout again.
// Images and buffers sit in vectors of their exact sizes. No command names a
// word past the image; a write the module answers as refused stores nothing; an
// address written lands in the three words after section 2's start plus 5;
// a checksum update stores at most the signature and the checksum words; a
// failed address read leaves the caller's bytes; and nothing is left
// allocated, mapped or open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "adapters/module4/lan10o_context.h"
#include "adapters/module4/lan10o_flash.h"
#include "adapters/module4/lan10o_i_devices.h"
#include "adapters/module4/lan10o_phy.h"
#include "adapters/module4/lan10o_polls.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "lan10o_board.h"
#include "sim/machine.h"
#include "tests/other_modules/support/lan10o_played_eeprom.h"

namespace {

constexpr std::uint32_t kBus = 0x24;
constexpr std::uint32_t kWindow = 0xF2000000;
using lan10o_fuzz::kSection2;
using lan10o_fuzz::kWords;
constexpr std::uint32_t kLongest = 1100;  // image and buffer counts reach past the part

using Input = fuzz::Stream;
using Written = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

// A well-formed part: an address and PHY words in section 2, its checksum right.
std::vector<std::uint16_t> WellFormed() {
  std::vector<std::uint16_t> image = lan10o_fuzz::ChainedSections();
  image[kSection2 + 5] = 0x021E;
  image[kSection2 + 6] = 0x1000;
  image[kSection2 + 7] = 0x0040;
  image[kSection2 + 12] = 0x0101;
  lan10o_fuzz::SumSection2(image);
  return image;
}

// The board opened once for the run, without hardware work.
class Device {
 public:
  static Device& Get() {
    static Device* const device = new Device(fuzz::RunMachine::Get());
    return *device;
  }
  HwlAdapter* adapter() const { return adapter_; }
  test::Lan10oPlayedEeprom& part() { return part_; }

 private:
  explicit Device(fuzz::RunMachine& run) : plugged_(run.machine, kBus, 0, 0, LAN10O_VENDOR_ID, LAN10O_DEVICE_ID_0) {
    part_.words = WellFormed();
    lan10o_fuzz::PlugAndOpen(run, plugged_, kBus, kWindow, part_.Access(), adapter_);
    // A command that never ends costs a few polls, not a second.
    gLan10oPolls.EepromCommand = 4;
    run.Keep();
  }

  fuzz::PluggedFunction plugged_;
  test::Lan10oPlayedEeprom part_;
  HwlAdapter* adapter_ = nullptr;
};

// The starts the part's headers give, a start past the image as 1024.
void ExpectedStarts(const std::vector<std::uint16_t>& words, std::uint32_t (&starts)[5]) {
  const auto past = [](std::uint64_t start) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(start, kWords));
  };
  std::uint64_t start = (words[0] & 0x7Fu) * ((words[0] & 0x80u) != 0 ? 2u : 1u) * 4u + 1u;
  starts[0] = past(start);
  std::uint64_t entries = 0;
  for (std::uint32_t k = 1; k < 5; ++k) {
    if (start + 1 >= kWords) {
      starts[k] = kWords;
      start = kWords;
      continue;
    }
    const std::uint16_t header = words[start + 1];
    start =
        k < 4 ? start + (header & 0xFFu) * 4u * ((header >> 8) + 1u) : start + (entries + 2 * (header & 0xFFu)) * 4u;
    if (k >= 2) entries += header & 0xFFu;
    starts[k] = past(start);
  }
}

// A loaded layout is the one the headers give: no start wraps into the image.
void CheckLayout(const Lan10oContext* context, const std::uint32_t (&expected)[5]) {
  if (context->eeprom.loaded == 0) return;
  for (std::uint32_t k = 0; k < 5; ++k) {
    fuzz::Check(std::min<std::uint32_t>(context->eeprom.section_start[k], kWords) == expected[k],
                "a section start is not the headers'");
  }
}

std::uint32_t MacWord(HwlAdapter* adapter) {
  return _HwlLan10oGetEepromSectionStartOffset(adapter, 2) + LAN10O_SECTION2_MAC;
}

void WriteMac(HwlAdapter* adapter, test::Lan10oPlayedEeprom& part, Input& in) {
  const std::uint32_t flag = in.Byte() & 1;
  std::uint8_t address[6];
  for (std::uint8_t& b : address) b = in.Byte();
  part.written.clear();
  const HWL_STATUS status = HwlWriteMacAddressToEeprom(adapter, flag, address);
  const std::uint32_t first = MacWord(adapter);
  if (status == HWL_SUCCESS) {
    fuzz::Check(part.written == Written{{first, static_cast<std::uint16_t>(address[0] << 8 | address[1])},
                                        {first + 1, static_cast<std::uint16_t>(address[2] << 8 | address[3])},
                                        {first + 2, static_cast<std::uint16_t>(address[4] << 8 | address[5])}},
                "the address went elsewhere");
  } else if (status != HWL_TIMEOUT_ERROR) {
    fuzz::Check(part.written.empty(), "a refused address write stored words");
  }
}

void UpdateChecksum(HwlAdapter* adapter, test::Lan10oPlayedEeprom& part) {
  part.written.clear();
  const HWL_STATUS status = HwlUpdateEepromChecksum(adapter);
  const std::uint32_t start = _HwlLan10oGetEepromSectionStartOffset(adapter, 2);
  for (const auto& [word, value] : part.written) {
    fuzz::Check(word == start + LAN10O_SECTION_SIGNATURE || word == start + LAN10O_SECTION2_CHECKSUM,
                "the checksum update stored another word");
  }
  if (status == HWL_SUCCESS) {
    fuzz::Check(part.written.size() == 2 && part.written[0].second == 0x5753, "an update without its two words");
  }
}

void ReadMac(HwlAdapter* adapter) {
  std::uint8_t address[6] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
  if (HwlReadAdapterMacAddress(adapter, address) != HWL_SUCCESS) {
    fuzz::Check(std::all_of(address, address + 6, [](std::uint8_t b) { return b == 0xA5; }),
                "a failed address read gave bytes");
  }
}

void WriteImage(HwlAdapter* adapter, test::Lan10oPlayedEeprom& part, Input& in) {
  const std::uint32_t count = in.Half() % kLongest;
  const std::uint8_t keep = in.Byte() & 1;
  const bool with_previous = (in.Byte() & 1) != 0;
  const std::uint32_t patched = in.Half() % kWords;
  const std::uint16_t value = in.Half();
  std::vector<std::uint16_t> previous(count, 0xFFFF);
  std::copy(part.words.begin(), part.words.begin() + std::min(count, kWords), previous.begin());
  std::vector<std::uint16_t> image = previous;
  if (patched < count) image[patched] = value;
  part.written.clear();
  (void)HwlWriteEepromImage(adapter, image.empty() ? nullptr : image.data(), count, keep,
                            with_previous && !previous.empty() ? previous.data() : nullptr);
}

void ImageToBuffer(HwlAdapter* adapter, test::Lan10oPlayedEeprom& part, Input& in) {
  const std::uint32_t count = in.Half() % kLongest;
  const std::uint32_t room = in.Half() % kLongest;
  std::vector<std::uint16_t> image(count, 0x1234);
  std::vector<std::uint16_t> buffer(room, 0);
  part.written.clear();
  (void)HwlWriteEepromImageToBuffer(adapter, image.empty() ? nullptr : image.data(), count, 0,
                                    buffer.empty() ? nullptr : buffer.data(), room);
  fuzz::Check(part.written.empty(), "a copy to a buffer wrote the part");
}

void Run(HwlAdapter* adapter, test::Lan10oPlayedEeprom& part, Input& in) {
  Lan10oContext* context = Lan10oCtx(adapter);
  std::uint32_t expected[5];
  ExpectedStarts(part.words, expected);
  CheckLayout(context, expected);
  while (in.more()) {
    switch (in.Byte() % 9) {
      case 0: {
        std::uint16_t value = 0;
        (void)HwlReadEeprom16(adapter, in.Half(), &value);
        break;
      }
      case 1: {
        const std::uint32_t word = in.Half();
        const std::uint16_t value = in.Half();
        part.written.clear();
        const HWL_STATUS status = HwlWriteEeprom16(adapter, word, value);
        if (status == HWL_EEPROM_INDEX_IS_BAD_OR_OUT_OF_RANGE) {
          fuzz::Check(part.written.empty(), "a refused word was stored");
        }
        break;
      }
      case 2: {
        std::uint16_t sum = 0;
        (void)HwlCalculateEepromChecksum(adapter, &sum);
        (void)_HwlLan10oVerifyEepromChecksum(adapter);
        (void)_HwlLan10oVerifyEepromSignature(adapter, in.Byte() % 7);
        break;
      }
      case 3:
        UpdateChecksum(adapter, part);
        break;
      case 4:
        ReadMac(adapter);
        break;
      case 5:
        WriteMac(adapter, part, in);
        break;
      case 6:
        context->phy = {};
        (void)_HwlLan10oIdentifyPhy(adapter);
        fuzz::Check(context->phy.type <= LAN10O_PHY_TYPE_MAX, "a PHY type above the largest");
        break;
      case 7:
        WriteImage(adapter, part, in);
        break;
      default:
        ImageToBuffer(adapter, part, in);
        break;
    }
    fuzz::Check(part.past_image == 0, "a command named a word past the image");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Device& device = Device::Get();
  fuzz::RunMachine::Get().BeginInput();
  Input in(data, size);
  const std::uint8_t settings = in.Byte();
  test::Lan10oPlayedEeprom& part = device.part();
  part.registers.fill(0);
  part.written.clear();
  part.past_image = 0;
  part.busy_reads = settings & 3;
  part.never = false;
  part.stuck_word = (settings & 4) != 0 ? in.Half() % kWords : -1;
  part.words = (settings & 8) != 0 ? std::vector<std::uint16_t>(kWords, 0xFFFF) : WellFormed();
  for (std::uint32_t patches = in.Byte(); patches > 0; --patches) {
    const std::uint32_t word = in.Half() % kWords;
    part.words[word] = in.Half();
  }
  HwlAdapter* adapter = device.adapter();
  Lan10oContext* context = Lan10oCtx(adapter);
  context->eeprom = {};
  context->phy = {};
  context->function = (settings & 16) != 0 ? 1 : 0;
  (void)_HwlLan10oIdentifyPhy(adapter);
  Run(adapter, part, in);
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
