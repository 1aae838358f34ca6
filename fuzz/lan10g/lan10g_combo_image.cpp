// The 10-gigabit module's routines over an untrusted combined flash image
// of any length: where each flash module lies in it (tessal's and orvik's
// combined-image layout), the manageability CRCs of the image as words
// (validated, or updated then validated; a tessal image of more than one
// bank is searched for its bank and firmware region), the copy into a
// caller's buffer, and the merge of the protected configuration blocks
// into it (found by a kind mask, or the caller's list), on an adapter of
// each generation opened once for the run.
//
// Input: byte 0 the settings (bits 0-1 the generation: dorran, velnik,
// tessal, orvik; bit 2 the image repeats the input's bytes to its length,
// else 0xFF follows them; bit 3 the copy keeps the image's addresses, else
// the device's go into it; bit 4 the copy's buffer is half the image; bit 5
// the merge reads the current blocks from a second image (the input's
// words in reverse), else from the device; bit 6 the merge takes the
// caller's block list, else finds the blocks by the mask; bit 7 the CRCs
// are updated before they are validated), byte 1 the flash size the module
// sizes follow (bits 0-2: 64 KB << code; bit 3 no flash), bytes 2-4 the
// image's length in bytes (20 bits; 0: the input's bytes; at most 576 KB), bytes 5-6
// the block kind mask, byte 7 the number of the caller's blocks (modulo 4),
// then 8 bytes per block (16-bit word, kind bit number, pointer flag,
// offset, size in words, 16-bit mask), then the image's bytes; all
// little-endian.
//
// The image and every buffer end where a block of their exact size would
// (the largest image's block is kept for the run, the rest of it poisoned),
// so any access past them is the sanitizer's to catch. A module found lies inside
// the image where the layout puts it (a signed bank, or the offset its
// pointer word gives); a failed search gives no module; the search and a
// validation never change the image; the copy fills its buffer with the
// image's words and changes the image only in the sections its address
// pointers name (and an SPI EEPROM's size word); the merge never changes the
// current image, the caller's records or the device; and after each input
// the device, the adapter and its context are as the open left them, with
// nothing left allocated, mapped or open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_eeprom_crc.h"
#include "adapters/module3/lan10g_eeprom_image.h"
#include "adapters/module3/lan10g_flash_modules.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "lan10g_run_controller.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_nvm.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 8;
constexpr std::size_t kBlockBytes = 8;
constexpr std::uint32_t kMostBytes = 0x90000;  // an orvik module of 512 KB past its banks
constexpr std::uint32_t kDeviceWords = 0x800;
constexpr std::size_t kMostWords = 0x1000;  // of the routines that walk every word
constexpr std::uint32_t kFirstBus = 6;
constexpr std::uint16_t kDeviceIds[] = {0x5100, 0x5200, 0x5400, 0x5600};
constexpr std::uint32_t kModules[] = {0, 7, 9, 10, 13, 1, 16};
// The image's pointer words of the copy's address sections (LAN 0, LAN 1,
// velnik's copy, the SAN section, the alternative addresses); a section
// reaches at most this far past its pointer.
constexpr std::uint32_t kAddressPointers[] = {0x09, 0x0A, 0x06, 0x28, 0x37};
constexpr std::uint32_t kSectionReach = 20;

bool IsTessal(std::size_t generation) { return generation == 2; }
bool IsOrvik(std::size_t generation) { return generation == 3; }

// The device's NVM: words with no pattern, the address sections, and
// module pointers in 4 KB units (option ROM at 64 KB, firmware modules and
// a free area of 64 KB on orvik).
std::vector<std::uint16_t> DeviceWords() {
  std::vector<std::uint16_t> words(kDeviceWords);
  for (std::uint32_t i = 0; i < kDeviceWords; ++i) words[i] = static_cast<std::uint16_t>(0x1000 + i * 3);
  for (std::uint32_t pointer = 0x03; pointer <= 0x0F; ++pointer) words[pointer] = 0xFFFF;
  words[0x09] = 0x100;
  words[0x0A] = 0x110;
  words[0x06] = 0x120;
  words[0x28] = 0x140;
  words[0x37] = 0x150;
  words[0x05] = 0x8010;
  words[0x0F] = 0x8020;
  words[0x04] = 0x8040;
  words[0x3A] = 0x8060;
  words[0x3E] = 0x8080;
  words[0x40] = 0x8080;
  words[0x41] = 0x0010;
  return words;
}

// An adapter of each generation, opened at its first input and kept for the
// run: an open costs more than many inputs. An input changes what the
// routines note in the adapter and its context and the flash size it sets;
// Reset puts them back as the open left them, and the registers as they
// were, and the NVM must then read as made.
class Device {
 public:
  static Device& Get(std::size_t generation) {
    static Device* devices[std::size(kDeviceIds)] = {};
    if (devices[generation] == nullptr) devices[generation] = new Device(fuzz::RunMachine::Get(), generation);
    return *devices[generation];
  }
  HwlAdapter* adapter() const { return adapter_; }

  // Read into a buffer and compared as a block: a comparison per word,
  // every one traced, would cost more than most inputs.
  bool NvmAsMade() {
    for (std::uint32_t i = 0; i < kDeviceWords; ++i) read_[i] = controller_.nic().NvmWord(i);
    return std::memcmp(read_.data(), words_.data(), kDeviceWords * 2) == 0;
  }
  void Reset() {
    std::memcpy(static_cast<void*>(adapter_), adapter_bytes_.data(), adapter_bytes_.size());
    std::memcpy(adapter_->ModuleContext, context_bytes_.data(), context_bytes_.size());
    controller_.nic().registers.Restore(registers_);
    Check(NvmAsMade(), "an input left the NVM changed");
  }

 private:
  Device(fuzz::RunMachine& run, std::size_t generation)
      : words_(DeviceWords()),
        controller_(run, kFirstBus, static_cast<std::uint32_t>(generation), kDeviceIds[generation], 1,
                    [&](sim::Lan10g& nic) {
                      if (generation < 2) {
                        nic.UseSpi(words_, 16, 32);
                      } else {
                        nic.UseFlash(words_);
                      }
                    }),
        adapter_(controller_.Open(LAN10G_INIT_NVM)) {
    // The EEPROM size the first query caches: every input then finds it there.
    std::uint32_t size = 0;
    Check(HwlGetEepromSize(adapter_, &size) == HWL_SUCCESS, "the size query failed");
    adapter_bytes_ = fuzz::BytesOf(adapter_, sizeof(*adapter_));
    context_bytes_ = fuzz::BytesOf(adapter_->ModuleContext, sizeof(Lan10gAdapterContext));
    registers_ = controller_.nic().registers.Values();
    run.Keep();
  }

  std::vector<std::uint16_t> words_;
  std::vector<std::uint16_t> read_ = std::vector<std::uint16_t>(kDeviceWords);
  fuzz::Lan10gRunController controller_;
  HwlAdapter* adapter_;
  std::vector<std::uint8_t> adapter_bytes_;
  std::vector<std::uint8_t> context_bytes_;
  std::vector<std::uint64_t> registers_;
};

// The image's module pointer word for the generation (0: none).
std::uint32_t PointerWord(bool orvik, std::uint32_t module) {
  switch (module) {
    case 7: return orvik ? 0 : 0x05;  // orvik's option ROM follows the device's pointer
    case 9: return orvik ? 0x3A : 0x0F;
    case 10: return 0x04;
    case 13: return orvik ? 0x40 : 0x3E;
    default: return 0;
  }
}

// Each module searched for in the image: a module found lies inside it,
// where its bank or its pointer word puts it; a failed search gives none.
void CheckModules(HwlAdapter* adapter, bool orvik, const std::uint8_t* image, std::uint32_t length) {
  const std::uint32_t bank = orvik ? 0x4000 : 0x1000;
  for (const std::uint32_t module : kModules) {
    for (const bool specific : {false, true}) {
      const std::uint8_t* found = nullptr;
      std::uint32_t size = 0;
      HWL_STATUS status = 0;
      if (!specific) {
        status = _HwlLan10gGetModuleFromComboImage(adapter, module, image, length, &found, &size);
      } else if (orvik) {
        status = _HwlOrvikGetModuleFromComboImage(adapter, module, image, length, &found, &size);
      } else {
        status = _HwlTessalGetModuleFromComboImage(adapter, module, image, length, &found, &size);
      }
      if (status != HWL_SUCCESS) {
        Check(found == nullptr, "a failed search gave a module");
        continue;
      }
      Check(found >= image && found <= image + length, "a module starts outside the image");
      const auto offset = static_cast<std::uint32_t>(found - image);
      Check(size <= length - offset, "a module ends outside the image");
      if (module == 0) {
        Check(offset == 0 || offset == bank, "the shadow RAM is not a bank");
        Check((image[offset] & 0xC0) == 0x40, "the shadow RAM's bank is not signed");
        Check(offset == 0 || (image[0] & 0xC0) != 0x40, "the second bank was taken over a signed first");
      } else if (const std::uint32_t pointer = PointerWord(orvik, module); pointer != 0) {
        const std::uint16_t word = static_cast<std::uint16_t>(image[2 * pointer] | image[2 * pointer + 1] << 8);
        const std::uint32_t expected = (word & 0x8000) != 0 ? (word & 0x7FFFu) * 4096 : word;
        Check(offset == expected, "a module is not where its pointer puts it");
      }
    }
  }
}

// Words the copy may change in the image: its address sections, and the
// size word.
bool MayChange(const std::vector<std::uint16_t>& words, std::uint32_t index) {
  if (index == 0) return true;
  for (const std::uint32_t pointer : kAddressPointers) {
    if (pointer >= words.size()) continue;
    const std::uint32_t section = words[pointer];
    if (index >= section && index - section <= kSectionReach) return true;
  }
  return false;
}

struct Settings {
  std::size_t generation;
  bool tiled;
  bool keep_image_addresses;
  bool short_buffer;
  bool current_image;
  bool callers_blocks;
  bool update_crcs;
};

// Whether `bytes` bytes at `a` and `b` are the same (none always are).
bool Same(const void* a, const void* b, std::size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

// A heap block of exactly `count` elements (at least one, so that a count
// of 0 still has an address), holding `from`'s first elements.
template <typename T>
std::unique_ptr<T[]> Exact(const T* from, std::size_t count) {
  std::unique_ptr<T[]> buffer(new T[std::max<std::size_t>(count, 1)]);
  if (count != 0) std::memcpy(buffer.get(), from, count * sizeof(T));
  return buffer;
}

// A block of the largest image's size, kept for the run, that holds an
// input's image at its start with the rest poisoned, so that any access
// past the image is the sanitizer's to catch as in a block of the image's
// own size: half a megabyte of fresh pages per input would cost far more
// under emulation than the rest of the input.
template <typename T>
class Reused {
 public:
  explicit Reused(std::size_t capacity) : capacity_(capacity), block_(new T[capacity]) {}
  // The block holding `bytes` bytes of `from` in its first `count`
  // elements, the rest poisoned.
  T* Hold(const void* from, std::size_t bytes, std::size_t count) {
    Release();
    if (bytes != 0) std::memcpy(block_.get(), from, bytes);
    ASAN_POISON_MEMORY_REGION(block_.get() + count, (capacity_ - count) * sizeof(T));
    return block_.get();
  }
  void Release() { ASAN_UNPOISON_MEMORY_REGION(block_.get(), capacity_ * sizeof(T)); }

 private:
  std::size_t capacity_;
  std::unique_ptr<T[]> block_;
};

// The run's blocks; never destroyed, like the run machine.
struct Blocks {
  static Blocks& Get() {
    static Blocks* const blocks = new Blocks;
    return *blocks;
  }
  Reused<std::uint8_t> image{kMostBytes};
  Reused<std::uint16_t> crc_image{kMostBytes / 2};
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> words;
  std::vector<std::uint16_t> before;
};

void Exercise(HwlAdapter* adapter, const Settings& settings, const std::vector<std::uint8_t>& bytes,
              std::uint32_t mask, std::vector<lan10g_protected_block> blocks) {
  Blocks& run = Blocks::Get();
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const std::uint8_t* image = run.image.Hold(bytes.data(), length, length);

  // The modules of the combined image.
  if (IsTessal(settings.generation) || IsOrvik(settings.generation)) {
    CheckModules(adapter, IsOrvik(settings.generation), image, length);
    Check(Same(bytes.data(), image, length), "a module search changed the image");
  }
  run.image.Release();

  // The image as words (little-endian, as the machine's own order), whole
  // for the CRCs, which a tessal flash image may need far into, and at most
  // an NVM's worth for the routines that walk every word.
  const std::uint32_t all_words = length / 2;
  {
    std::uint16_t* crc_image = run.crc_image.Hold(bytes.data(), std::size_t{all_words} * 2, all_words);
    const std::uint16_t* before = crc_image;
    if (settings.update_crcs) {
      (void)_HwlLan10gEvaluateManageabilityCrcs(adapter, crc_image, all_words, 1);
      run.before.assign(crc_image, crc_image + all_words);
      before = run.before.data();
    }
    (void)_HwlLan10gEvaluateManageabilityCrcs(adapter, crc_image, all_words, 0);
    Check(settings.update_crcs ? Same(before, crc_image, std::size_t{all_words} * 2)
                               : Same(bytes.data(), crc_image, std::size_t{all_words} * 2),
          "a CRC validation changed the image");
    run.crc_image.Release();
  }
  std::vector<std::uint16_t>& words = run.words;
  words.resize(std::min<std::size_t>(all_words, kMostWords));
  if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 2);
  const auto count = static_cast<std::uint32_t>(words.size());

  // The copy into a buffer of exactly its words.
  {
    auto copied = Exact(words.data(), count);
    const std::uint32_t buffer_words = settings.short_buffer ? count / 2 : count;
    const std::vector<std::uint16_t> filler(buffer_words, 0x5A5A);
    auto buffer = Exact(filler.data(), buffer_words);
    const HWL_STATUS status = _HwlLan10gWriteEepromImageToBuffer(
        adapter, copied.get(), count, settings.keep_image_addresses ? 1 : 0, buffer.get(), buffer_words);
    Check(status == HWL_SUCCESS, "the copy into a buffer failed");
    Check(Same(buffer.get(), copied.get(), std::size_t{buffer_words} * 2), "the buffer is not the image");
    // Word by word only inside blocks that differ: a comparison per word,
    // every one traced, would cost more than the copy.
    constexpr std::uint32_t kBlock = 64;
    for (std::uint32_t start = 0; start < count; start += kBlock) {
      const std::uint32_t end = std::min(count, start + kBlock);
      if (Same(copied.get() + start, words.data() + start, std::size_t{end - start} * 2)) continue;
      for (std::uint32_t i = start; i < end; ++i) {
        if (copied[i] == words[i]) continue;
        Check(!settings.keep_image_addresses || i == 0, "the copy changed an image that keeps its addresses");
        Check(MayChange(words, i), "the copy changed a word outside the address sections");
      }
    }
  }

  // The merge of the protected blocks, without a write.
  {
    auto merged = Exact(words.data(), count);
    const std::vector<std::uint16_t> reversed(words.rbegin(), words.rend());
    auto current = Exact(reversed.data(), count);
    const std::vector<lan10g_protected_block> records = blocks;
    (void)_HwlLan10gWriteEepromImageKeepConfig(adapter, merged.get(), count, 0,
                                               settings.current_image ? current.get() : nullptr, mask,
                                               settings.callers_blocks ? blocks.data() : nullptr,
                                               settings.callers_blocks ? static_cast<std::uint32_t>(blocks.size()) : 0);
    Check(Same(reversed.data(), current.get(), std::size_t{count} * 2), "the merge changed the current image");
    Check(Same(blocks.data(), records.data(), blocks.size() * sizeof(blocks[0])),
          "the merge changed the caller's records");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const Settings settings = {.generation = static_cast<std::size_t>(data[0] & 0x3),
                             .tiled = (data[0] & 0x04) != 0,
                             .keep_image_addresses = (data[0] & 0x08) != 0,
                             .short_buffer = (data[0] & 0x10) != 0,
                             .current_image = (data[0] & 0x20) != 0,
                             .callers_blocks = (data[0] & 0x40) != 0,
                             .update_crcs = (data[0] & 0x80) != 0};
  const std::uint32_t flash_size = (data[1] & 0x08) != 0 ? 0 : 0x10000u << (data[1] & 0x7);
  std::uint32_t length = static_cast<std::uint32_t>(data[2] | data[3] << 8 | (data[4] & 0x0F) << 16);
  const auto mask = static_cast<std::uint32_t>(data[5] | data[6] << 8);
  const std::size_t block_count = data[7] % 4;
  if (size < kHeader + block_count * kBlockBytes) return 0;
  std::vector<lan10g_protected_block> blocks(block_count);
  for (std::size_t b = 0; b < block_count; ++b) {
    const std::uint8_t* at = data + kHeader + b * kBlockBytes;
    blocks[b] = lan10g_protected_block{.word_address = static_cast<std::uint32_t>(at[0] | at[1] << 8),
                                       .kind = 1u << (at[2] % 16),
                                       .is_pointer = static_cast<std::uint8_t>(at[3] & 1),
                                       .offset = at[4],
                                       .size = at[5],
                                       .mask = static_cast<std::uint16_t>(at[6] | at[7] << 8),
                                       .data = nullptr};
  }
  const std::uint8_t* given = data + kHeader + block_count * kBlockBytes;
  const std::size_t given_bytes = size - (given - data);
  if (length == 0) length = static_cast<std::uint32_t>(given_bytes);
  length = std::min(length, kMostBytes);
  std::vector<std::uint8_t>& bytes = Blocks::Get().bytes;
  bytes.resize(length);
  fuzz::FillImage(bytes, given, given_bytes, settings.tiled);

  Device& device = Device::Get(settings.generation);
  fuzz::RunMachine::Get().BeginInput();
  device.adapter()->FlashInfo.FlashSize = flash_size;
  Exercise(device.adapter(), settings, bytes, mask, blocks);
  device.Reset();
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
