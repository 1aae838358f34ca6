// The gigabit module's EEPROM image routines over an untrusted image: the
// copy into a caller's buffer, every MAC code's manageability-CRC layout
// (update, then validate), and the keep-configuration merge with the
// caller's protected blocks; the EEPROM version text of every code from
// the image's version words, and the hardware-information value that the
// image's first four words make, through its decode.
//
// Input: byte 0 the MAC code whose CRC layout runs (an index into the
// family's codes), byte 1 switches (bit 0 keep the MAC address, bit 1 give
// the current image, bit 2 the buffer is shorter than the image), byte 2 the
// number of caller blocks (0-3), then 8 bytes per block (16-bit word
// address, 16-bit merge mask, size in words, pointer offset, indirect flag,
// kind), then the image, little-endian words, at most 0x1000.
//
// Every buffer is exactly as long as its count, so any access past it is
// the sanitizer's to catch; the EEPROM itself is never written, the image's
// caller blocks get buffers the target frees, and at the end nothing is
// left allocated, mapped or open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_i_diagnostics.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_defaults.h"
#include "hwl_internal.h"
#include "os/files.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::size_t kHeader = 3;
constexpr std::size_t kBlockBytes = 8;
constexpr std::size_t kMostWords = 0x1000;
constexpr std::uint32_t kPartWords = 512;
constexpr std::uint32_t kSizeWord = 0x12;
constexpr std::uint32_t kCodes[] = {1, 7, 8, 11, 13, 20, 30, 31, 40, 52, 60, 62, 64, 65, 67, 68, 69};
constexpr std::uint32_t kBus = 6;
constexpr std::uint16_t kTamsinDeviceId = 0x1000 | 28 << 4;

// A heap buffer of exactly `count` words (at least one, so that a count of
// 0 still has an address).
std::unique_ptr<std::uint16_t[]> Exact(const std::vector<std::uint16_t>& words) {
  std::unique_ptr<std::uint16_t[]> buffer(new std::uint16_t[std::max<std::size_t>(words.size(), 1)]);
  std::copy(words.begin(), words.end(), buffer.get());
  return buffer;
}

std::vector<std::uint16_t> PartWords(sim::Lan1g& nic) {
  std::vector<std::uint16_t> words(kPartWords);
  for (std::uint32_t i = 0; i < kPartWords; ++i) words[i] = nic.nvm()->Word(i);
  return words;
}

void Exercise(HwlAdapter* adapter, sim::Lan1g& nic, const std::uint8_t* data, std::size_t size) {
  const std::uint32_t code = kCodes[data[0] % (sizeof(kCodes) / sizeof(kCodes[0]))];
  const bool keep_mac = (data[1] & 0x1) != 0;
  const bool with_current = (data[1] & 0x2) != 0;
  const bool short_buffer = (data[1] & 0x4) != 0;
  const std::size_t block_count = data[2] % 4;
  if (size < kHeader + block_count * kBlockBytes) return;
  const std::uint8_t* block_bytes = data + kHeader;
  const std::uint8_t* word_bytes = block_bytes + block_count * kBlockBytes;
  const std::size_t count = std::min((size - (word_bytes - data)) / 2, kMostWords);
  std::vector<std::uint16_t> words(count);
  for (std::size_t i = 0; i < count; ++i) {
    words[i] = static_cast<std::uint16_t>(word_bytes[2 * i] | word_bytes[2 * i + 1] << 8);
  }
  const auto words32 = static_cast<std::uint32_t>(count);
  // The version words come from the image into the part itself, before the
  // snapshot that nothing may change.
  for (const std::uint32_t index : {0x03u, 0x05u, 0x08u, 0x09u}) {
    if (index < count) nic.nvm()->SetWord(index, words[index]);
  }
  const std::vector<std::uint16_t> part = PartWords(nic);

  // The copy into a buffer (this adapter's code keeps four address blocks).
  {
    auto image = Exact(words);
    const std::uint32_t buffer_words = short_buffer ? words32 / 2 : words32;
    auto buffer = Exact(std::vector<std::uint16_t>(buffer_words, 0x5A5A));
    const HWL_STATUS status =
        HwlWriteEepromImageToBuffer(adapter, image.get(), words32, keep_mac ? 0 : 1, buffer.get(), buffer_words);
    fuzz::Check(status == HWL_SUCCESS, "the copy into a buffer failed");
    for (std::uint32_t i = keep_mac ? 3 : 0; i < buffer_words; ++i) {
      const bool other_port = keep_mac && ((i >= 0x80 && i < 0x83) || (i >= 0xC0 && i < 0xC3) || (i >= 0x100 && i < 0x103));
      // The size word carries the part's size (bits 10-13: log2(512) - 6) in the image's other bits.
      const std::uint16_t wanted = i == kSizeWord ? static_cast<std::uint16_t>((image[i] & ~0x3C00) | 3 << 10) : image[i];
      fuzz::Check(buffer[i] == (other_port ? 0x5A5A : wanted), "the buffer is not the image");
    }
  }

  // Every layout over the image: what an update wrote, a validation accepts
  // unless an area could not be placed.
  {
    auto image = Exact(words);
    const std::uint32_t kept = adapter->MacType;
    adapter->MacType = code;
    (void)HwlUpdateManageabilityCrcs(adapter, image.get(), words32);
    (void)HwlValidateManageabilityCrcs(adapter, image.get(), words32);
    (void)HwlGetManageabilityCrcType(adapter, 0, 0);
    adapter->MacType = kept;
  }

  // The version text of every code, into a buffer of exactly the smallest
  // size a caller may give.
  {
    const std::uint32_t kept = adapter->MacType;
    for (const std::uint32_t each : kCodes) {
      adapter->MacType = each;
      auto text = std::make_unique<char[]>(HWL_EEPROM_VERSION_TEXT_SIZE);
      if (HwlGetEepromVersionString(adapter, text.get()) == HWL_SUCCESS) {
        fuzz::Check(std::memchr(text.get(), 0, HWL_EEPROM_VERSION_TEXT_SIZE) != nullptr, "a version text is not ended");
        fuzz::Check(text[0] != 0, "a version text is empty");
      }
    }
    adapter->MacType = kept;
  }

  // The hardware information: the decode keeps the value, every field in
  // its width, and is valid exactly for field 4 from 6 to 12.
  if (count >= 4) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint64_t{words[i]} << (16 * i);
    HwlGbe1HardwareInfo record{};
    HwlDecodeHardwareInfo(value, &record);
    fuzz::Check(record.Value == value, "the decode lost the value");
    fuzz::Check(record.F1 < 4 && record.F2 < 16 && record.F3 < 64 && record.F4 < 1024 &&
                    record.F5 < 1024 && record.F6 < 16 && record.F7 < 64 && record.F7Flag < 2 &&
                    record.F8 < 64 && record.F8Flag < 2 && record.F9 < 2,
                "a decoded field is wider than its bits");
    fuzz::Check(record.Valid == (record.F2 >= 6 && record.F2 <= 12 ? 1 : 0), "the valid flag is wrong");
    nic.registers.Set(nic.At(0x5B7C), static_cast<std::uint32_t>(value));
    nic.registers.Set(nic.At(0x5B80), static_cast<std::uint32_t>(value >> 32));
    const std::uint32_t kept = adapter->MacType;
    adapter->MacType = 60;
    auto out = std::make_unique<HwlGbe1HardwareInfo>();
    const HWL_STATUS status = HwlGetHardwareInfoRecord(adapter, out.get());
    fuzz::Check((status == HWL_SUCCESS) == (value != 0 && record.Valid == 1), "the record's status is wrong");
    adapter->MacType = kept;
  }

  // The merge with the caller's blocks, the image only.
  {
    auto image = Exact(words);
    auto current = Exact(std::vector<std::uint16_t>(words.rbegin(), words.rend()));
    lan1g_nvm_protected_block blocks[3] = {};
    for (std::size_t b = 0; b < block_count; ++b) {
      const std::uint8_t* at = block_bytes + b * kBlockBytes;
      blocks[b].word_address = static_cast<std::uint32_t>(at[0] | at[1] << 8);
      blocks[b].merge_mask = static_cast<std::uint16_t>(at[2] | at[3] << 8);
      blocks[b].size_words = at[4];
      blocks[b].pointer_offset = at[5];
      blocks[b].indirect = (at[6] & 1) != 0;
      blocks[b].kind = at[7];
    }
    (void)HwlWriteEepromImageKeepConfig(adapter, image.get(), words32, 0, with_current ? current.get() : nullptr, 0,
                                        block_count != 0 ? blocks : nullptr, static_cast<std::uint32_t>(block_count));
    for (auto& block : blocks) {
      if (block.data != nullptr) HwlFreeMemory(block.data, __FILE__, __LINE__);
    }
  }
  fuzz::Check(PartWords(nic) == part, "the EEPROM changed");
}

// The controller and its adapter, opened at the first input and kept for
// the run: an open costs more than many inputs. An input changes the part's
// version words and the hardware-information registers, and what the
// routines note in the adapter and its context (a flash found missing);
// Reset puts all of it back as the open left it, and the part must then be
// word for word as made, so no input sees what another left.
class Device {
 public:
  static Device& Get() {
    static Device* const device = new Device(fuzz::RunMachine::Get());
    return *device;
  }
  sim::Lan1g& nic() { return nic_; }
  HwlAdapter* adapter() const { return adapter_; }

  void Reset() {
    for (const std::uint32_t index : {0x03u, 0x05u, 0x08u, 0x09u}) nic_.nvm()->SetWord(index, nvm_[index]);
    nic_.registers.Set(nic_.At(0x5B7C), info_low_);
    nic_.registers.Set(nic_.At(0x5B80), info_high_);
    std::memcpy(static_cast<void*>(adapter_), adapter_bytes_.data(), adapter_bytes_.size());
    std::memcpy(adapter_->ModuleContext, context_bytes_.data(), context_bytes_.size());
    fuzz::Check(PartWords(nic_) == nvm_, "an input left the EEPROM changed");
  }

 private:
  explicit Device(fuzz::RunMachine& run)
      : plugged_(run.machine, kBus, 0, 0, LAN1G_VENDOR_ID, kTamsinDeviceId),
        nic_(run.machine.clock, sim::Lan1gPersonalityFor(kTamsinDeviceId), kTamsinDeviceId) {
    nic_.SetLogging(false);
    nic_.Attach(*plugged_, 2);
    fuzz::PlaceBars(run.machine, kBus);
    nvm_.resize(kPartWords);
    for (std::uint32_t i = 0; i < kPartWords; ++i) nvm_[i] = static_cast<std::uint16_t>(0x5000 + i);
    nvm_[0x12] = 0x4C13;
    nic_.UseSpi(nvm_, 16, 32);
    nic_.SetLogging(false);
    nic_.Apply();
    const HWL_STATUS opened = fuzz::OpenOnBus(kBus, GBE1_INIT_CLAIMED | GBE1_INIT_NVM, adapter_);
    fuzz::Check(opened == HWL_SUCCESS, "the adapter did not open");
    // The EEPROM size the first query caches: every input then finds it there.
    std::uint32_t words = 0;
    fuzz::Check(HwlGetEepromSize(adapter_, &words) == HWL_SUCCESS, "the size query failed");
    info_low_ = static_cast<std::uint32_t>(nic_.registers.Value(nic_.At(0x5B7C)));
    info_high_ = static_cast<std::uint32_t>(nic_.registers.Value(nic_.At(0x5B80)));
    adapter_bytes_ = fuzz::BytesOf(adapter_, sizeof(*adapter_));
    context_bytes_ = fuzz::BytesOf(adapter_->ModuleContext, sizeof(HwlGbe1ModuleContext));
    run.Keep();
  }

  fuzz::PluggedFunction plugged_;
  sim::Lan1g nic_;
  HwlAdapter* adapter_ = nullptr;
  std::vector<std::uint16_t> nvm_;
  std::uint32_t info_low_ = 0;
  std::uint32_t info_high_ = 0;
  std::vector<std::uint8_t> adapter_bytes_;
  std::vector<std::uint8_t> context_bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  Device& device = Device::Get();
  fuzz::RunMachine::Get().BeginInput();
  Exercise(device.adapter(), device.nic(), data, size);
  device.Reset();
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
