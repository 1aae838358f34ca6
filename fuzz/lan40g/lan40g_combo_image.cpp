// The 40-gigabit module's routines over untrusted images: where each flash
// module lies in a combined image and how large the device says it is; a
// shadow-RAM image copied into a caller's buffer with the device's MAC
// address sections merged into it (or the image's kept), and the device's
// pointer words put into it; a shadow-RAM image written to the device (in
// the normal mode through the firmware, or in the blank mode through the
// shadow-RAM registers), against the device's current words or none; and a
// combined image written module by module.
//
// Input: byte 0 the settings (bits 0-1 the mode: 0 the modules of a
// combined image, 1 a shadow-RAM image into a buffer, 2 a shadow-RAM image
// written, 3 a combined image written; bit 2 the image repeats the input's
// bytes to its length, else 0xFF follows them; bit 3 the copy keeps the
// image's MAC sections, a write the image's pointers; bit 4 the buffer is
// half the image; bit 5 a write is given the device's current words; bit 6
// a blank NVM (a shadow-RAM write goes through the registers); bit 7 the
// combined image is written without module 0), bytes 1-2 the image's length
// in bytes (0: the input's bytes; at most 64 KB; a shadow-RAM image
// written takes its first 80 words, 600 on a blank NVM), then the device's
// words 0x27, 0x28 and 0x37 (its MAC address pointers) and 0x41 and 0x47
// (the sizes of modules 13 and 14), little-endian, then the image.
//
// The modes that read (0 and 1) reach the routines through the module's
// header on an adapter record that is never opened: its context is the
// run's, its registers answer the device's shadow RAM of 2048 words. The
// write modes use one of two controllers (a valid NVM, a blank one; a
// shadow RAM of 512 words) opened at their first input and kept for the
// run: each input gives the shadow RAM the device's words, and the events
// it leaves are taken after it. A shadow-RAM write given the current
// words (three admin-queue commands a word) runs with the shared code's
// descriptor dumps off; the other writes keep them. The image and every buffer end where a
// block of their exact size would, so any access past them is the
// sanitizer's to catch. A module found lies inside the image where its
// pointer word puts it, with the device's size for it; a failed search
// gives none; no search changes the image. The copy fills its buffer with
// the image's words and changes the image only in the MAC sections whose
// pointers lie inside it, never when it keeps the image's; the pointers
// copied are the device's. A shadow-RAM write that succeeds leaves the
// device holding the image, but for the checksum word, which is then
// valid, and a word the firmware holds read-only (word 0x1A on the valid
// NVM), which stays the device's; a combined image is never changed by
// its write; and after each input nothing is left allocated, mapped or
// open.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "adapters/module5/lan40g_context.h"
#include "adapters/module5/lan40g_flash_modules.h"
#include "adapters/module5/lan40g_i.h"
#include "adapters/module5/lan40g_shadow_ram.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "sim/description/bar_placement.h"
#include "shared/lan40g/lan40g_device_ids.h"
#include "shared/lan40g/lan40g_nvm.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/machine.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 13;
constexpr std::uint32_t kMostBytes = 0x10000;
// A normal-mode word costs the firmware three commands and an event: the
// pointer, MAC and checksum words all lie below 80. The registers' blank
// mode is cheap enough to pass the shadow RAM's end.
constexpr std::uint32_t kMostNormalWords = 80;
constexpr std::uint32_t kMostBlankWords = 600;
constexpr std::uint32_t kRecordWords = 2048;  // the shadow RAM behind the record that is never opened
constexpr std::uint32_t kOpenedWords = 512;   // the opened controller's: size code 0
constexpr std::uint32_t kBus = 6;
constexpr std::uint32_t kNvm = 0x60000000;
constexpr std::uint32_t kModuleCount = 17;
constexpr std::uint32_t kChecksumWord = 0x3F;
constexpr std::uint32_t kReadOnlyWord = 0x1A;  // the valid NVM's firmware refuses to change it
constexpr std::uint32_t kSkippedAreaPointer = 0x2F;
constexpr std::uint32_t kMacPointers[] = {55, 39, 40};
constexpr std::uint32_t kPointerWords[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 22, 23,
                                           39, 40, 47, 48, 49, 55, 56, 58, 59, 60, 64, 66, 68, 70};
// Each module's pointer word (module 0 starts the image); 0xFF: none.
constexpr std::array<std::uint8_t, kModuleCount> kModulePointers = {
    0x00, 0x03, 0x04, 0x09, 0x07, 0x0E, 0x0F, 0x05, 0x0C, 0x0B, 0xFF, 0x3D, 0xFF, 0x40, 0x46, 0x44, 0x42};

bool Supported(std::uint32_t module) { return module <= 9 || module == 11 || module == 13 || module == 14; }

// The device's shadow RAM: words with no pattern, MAC address sections and
// module pointers in 4 KB units, the input's MAC pointers and sizes. The
// input's words go over a copy of the words made once for each count, as
// building 2048 words per input costs more than most inputs' work.
std::vector<std::uint16_t> DeviceWords(std::uint32_t count, const std::array<std::uint16_t, 5>& given) {
  static std::vector<std::uint16_t> made[2];
  std::vector<std::uint16_t>& base = made[count == kRecordWords ? 1 : 0];
  if (base.size() != count) {
    base.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) base[i] = static_cast<std::uint16_t>(0x2000 + i * 5);
    for (const std::uint32_t pointer : kPointerWords) base[pointer] = 0xFFFF;
    base[kSkippedAreaPointer] = 0xFFFF;
    base[0x03] = 0x8001;
    base[0x04] = 0x8002;
    base[0x05] = 0x8010;
    base[0x40] = 0x8090;
    base[0x46] = 0x80A0;
  }
  std::vector<std::uint16_t> words = base;
  words[39] = given[0];
  words[40] = given[1];
  words[55] = given[2];
  words[0x41] = given[3];
  words[0x47] = given[4];
  return words;
}

// An adapter record with the module's context and operation table, never
// opened: its shadow-RAM registers answer `words` (the shared code's
// ownership is the blank mode's, taken without a command), so the reading
// routines run through the module's header without a controller.
class Record {
 public:
  static Record& Get() {
    static Record* const record = new Record(fuzz::RunMachine::Get());
    return *record;
  }
  HwlAdapter* adapter() const { return adapter_; }
  std::vector<std::uint16_t>& words() { return words_; }
  // The context and the table as made, for each input.
  void Reset() {
    std::memcpy(static_cast<void*>(adapter_), adapter_bytes_.data(), adapter_bytes_.size());
    std::memcpy(static_cast<void*>(context_.get()), context_bytes_.data(), context_bytes_.size());
  }

 private:
  explicit Record(fuzz::RunMachine& run) : context_(std::make_unique<Lan40gAdapterContext>()) {
    HWL_DEVICE_LOCATION location{};
    Check(_HwlAllocateAdapterHandle(&location, &adapter_) == HWL_SUCCESS, "no adapter record");
    adapter_->MacType = 0x50001;
    adapter_->InitFlags = kNvm;
    adapter_->ModuleContext = context_.get();
    (void)_HwlLan40gFillAdapterOperations(adapter_, kNvm);
    adapter_->Operations.ReadMacRegister32 = &Read;
    adapter_->Operations.WriteMacRegister32 = &Write;
    lan40g_hw& hw = context_->Hw;
    hw.adapter = adapter_;
    hw.vendor_id = LAN40G_VENDOR_ID;
    hw.device_id = lan40g_device_ids[0].device_id;
    hw.mac_type = LAN40G_MAC_PF;
    hw.sr_size = static_cast<decltype(hw.sr_size)>(kRecordWords);
    hw.nvm_blank_mode = 1;
    hw.nvm_hw_semaphore_timeout = std::uint64_t{1} << 32;  // an expiry with an upper half never passes
    adapter_bytes_ = fuzz::BytesOf(adapter_, sizeof(*adapter_));
    context_bytes_ = fuzz::BytesOf(context_.get(), sizeof(*context_));
    run.Keep();
  }

  static HWL_STATUS Read(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
    const Record& record = Get();
    if (offset == LAN40G_GLNVM_SRCTL) {
      *value = LAN40G_SRCTL_DONE;
    } else if (offset == LAN40G_GLNVM_SRDATA) {
      const std::uint32_t word = record.address_ < record.words_.size() ? record.words_[record.address_] : 0xFFFF;
      *value = word << 16;
    } else {
      *value = 0;
    }
    return HWL_SUCCESS;
  }
  static HWL_STATUS Write(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
    Record& record = Get();
    Check(offset == LAN40G_GLNVM_SRCTL, "a register other than the shadow RAM's was written");
    Check((value & (1u << 29)) == 0, "the shadow RAM was written by a reading routine");
    record.address_ = (value >> LAN40G_SRCTL_ADDRESS_SHIFT) & 0x7FFF;
    return HWL_SUCCESS;
  }

  HwlAdapter* adapter_ = nullptr;
  std::unique_ptr<Lan40gAdapterContext> context_;
  std::vector<std::uint16_t> words_;
  std::uint32_t address_ = 0;
  std::vector<std::uint8_t> adapter_bytes_;
  std::vector<std::uint8_t> context_bytes_;
};

// A controller with a valid NVM and one with a blank NVM, each opened at
// its first input and kept for the run, as an open costs far more than an
// input. Each input gives the shadow RAM its words; after it the events it
// left are taken, so no later wait sees them.
class Controller {
 public:
  static Controller& Get(bool blank) {
    static Controller* controllers[2] = {};
    Controller*& controller = controllers[blank ? 1 : 0];
    if (controller == nullptr) controller = new Controller(fuzz::RunMachine::Get(), blank);
    return *controller;
  }
  HwlAdapter* adapter() const { return adapter_; }
  sim::Lan40g& nic() { return nic_; }
  // `dump`: the shared code dumps each admin-queue descriptor it sends and
  // receives, as the open leaves it; without, it formats none of that text
  // (a shadow-RAM write sends three commands a word).
  void Begin(const std::vector<std::uint16_t>& words, bool dump) {
    nic_.shadow_ram = words;
    Lan40gHw(adapter_)->debug_mask = dump ? debug_mask_ : 0;
  }
  void End() {
    std::array<std::uint8_t, 32> descriptor{};
    std::vector<std::uint8_t> buffer(4096);
    std::uint32_t pending = 0;
    for (int taken = 0; taken < 256; ++taken) {
      if (HwlReceiveAdminQueueEvent(adapter_, descriptor.data(), 32, buffer.data(), 4096, &pending) != HWL_SUCCESS) {
        break;
      }
    }
  }

 private:
  Controller(fuzz::RunMachine& run, bool blank)
      : bus_(kBus + (blank ? 1 : 0)),
        plugged_(run.machine, bus_, 0, 0, LAN40G_VENDOR_ID, lan40g_device_ids[0].device_id),
        nic_(run.machine.clock) {
    nic_.SetLogging(false);
    nic_.timings.shadow_read_us = 0;  // reads end at once: their time is not what the target looks at
    nic_.shadow_size_code = 0;
    nic_.shadow_ram.assign(kOpenedWords, 0);
    nic_.nvm_valid = !blank;
    nic_.firmware().settings.nvm_read_only = {kReadOnlyWord};
    nic_.Apply();
    (*plugged_).Set(0x2C, 0x00017A1C, 4);
    nic_.Attach(*plugged_, 1);
    nic_.SetLogging(false);
    static sim::description::BarPlacer placer(run.machine.pci());  // one for the run: no two BARs overlap
    placer.Place(sim::Pci::Key(bus_, 0, 0), *plugged_, sim::BarLayout{});
    run.machine.pci().ConfigWrite(sim::Pci::Key(bus_, 0, 0), 0x04, 0x0007, 2);
    Check(fuzz::OpenOnBus(bus_, kNvm, adapter_) == HWL_SUCCESS, "the controller did not open");
    debug_mask_ = Lan40gHw(adapter_)->debug_mask;
    run.Keep();
  }

  std::uint32_t bus_;
  fuzz::PluggedFunction plugged_;
  sim::Lan40g nic_;
  HwlAdapter* adapter_ = nullptr;
  std::uint32_t debug_mask_ = 0;
};

// A heap block of exactly `count` elements (at least one, so that a count
// of 0 still has an address), holding `from`'s first elements.
template <typename T>
std::unique_ptr<T[]> Exact(const T* from, std::size_t count) {
  std::unique_ptr<T[]> block(new T[std::max<std::size_t>(count, 1)]);
  if (count != 0) std::memcpy(block.get(), from, count * sizeof(T));
  return block;
}

bool Same(const void* a, const void* b, std::size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

std::uint16_t WordAt(const std::uint8_t* image, std::uint32_t byte) {
  return static_cast<std::uint16_t>(image[byte] | image[byte + 1] << 8);
}

// Calls `each` with the index of every word in which `a` and `b` differ,
// looking word by word only inside blocks that differ: a word loop over a
// 32K-word image, every comparison traced, would cost more than the rest of
// the input.
template <typename Each>
void ForEachDifference(const std::uint16_t* a, const std::uint16_t* b, std::uint32_t words, Each each) {
  constexpr std::uint32_t kBlock = 64;
  for (std::uint32_t start = 0; start < words; start += kBlock) {
    const std::uint32_t end = std::min(words, start + kBlock);
    if (Same(a + start, b + start, std::size_t{end - start} * 2)) continue;
    for (std::uint32_t i = start; i < end; ++i) {
      if (a[i] != b[i]) each(i);
    }
  }
}

// Each module searched for in the combined image, and the device's sizes.
void Modules(HwlAdapter* adapter, const std::vector<std::uint8_t>& bytes) {
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const auto image = Exact(bytes.data(), length);
  for (std::uint32_t module = 0; module < kModuleCount; ++module) {
    std::uint32_t size = 0;
    const HWL_STATUS sized = _HwlLan40gGetFlashModuleSize(adapter, module, &size);
    const std::uint32_t pointer = kModulePointers[module];
    if (sized == HWL_SUCCESS && module != 0 && pointer != 0xFF) {
      std::uint32_t offset = 0;
      if (_HwlLan40gGetFlashModuleOffset(adapter, module, &offset) == HWL_SUCCESS) {
        const std::uint16_t word = Record::Get().words()[pointer];
        Check(offset == ((word & 0x8000) != 0 ? (word & 0x7FFFu) << 12 : word),
              "a module's offset is not its pointer word's");
      }
    }
    const std::uint8_t* found = nullptr;
    std::uint32_t found_size = 0xDEADBEEF;
    const HWL_STATUS status =
        _HwlLan40gGetModuleFromComboImage(adapter, module, image.get(), length, &found, &found_size);
    if (status != HWL_SUCCESS) {
      Check(found == nullptr, "a failed search gave a module");
      continue;
    }
    Check(Supported(module), "an unsupported module was found");
    Check(sized == HWL_SUCCESS && found_size == size, "a module found does not have the device's size for it");
    Check(found >= image.get() && found <= image.get() + length, "a module starts outside the image");
    const auto offset = static_cast<std::uint32_t>(found - image.get());
    Check(found_size <= length - offset, "a module ends outside the image");
    if (module == 0) {
      Check(offset == 0, "module 0 does not start the image");
    } else {
      Check(2 * pointer + 2 <= length, "a module was found by a pointer word past the image");
      const std::uint16_t word = WordAt(image.get(), 2 * pointer);
      Check(offset == ((word & 0x8000) != 0 ? (word & 0x7FFFu) << 12 : word),
            "a module is not where its pointer word puts it");
    }
  }
  Check(Same(image.get(), bytes.data(), length), "a search changed the image");
  const std::uint8_t* found = nullptr;
  std::uint32_t size = 0;
  Check(_HwlLan40gGetModuleFromComboImage(adapter, 1, image.get(), length, nullptr, &size) != HWL_SUCCESS,
        "a search without an address out succeeded");
  Check(_HwlLan40gGetModuleFromComboImage(adapter, 1, image.get(), length, &found, nullptr) != HWL_SUCCESS,
        "a search without a size out succeeded");
}

// The words the MAC merge may change: the sections, inside the image,
// that the image's pointer words name, as the image holds them before or
// after the merge, where the device's pointer names a section too.
bool InMacSection(const std::uint16_t* before, const std::uint16_t* after, std::uint32_t words,
                  const std::vector<std::uint16_t>& device, std::uint32_t index) {
  for (const std::uint32_t pointer : kMacPointers) {
    if (pointer >= words) continue;
    const std::uint16_t on_device = device[pointer];
    if (on_device == 0 || on_device == 0xFFFF) continue;
    for (const std::uint16_t section : {before[pointer], after[pointer]}) {
      if (section == 0 || section == 0xFFFF || section + 2u >= words) continue;
      if (index >= section && index <= section + 2u) return true;
    }
  }
  return false;
}

struct Settings {
  std::uint32_t mode;
  bool tiled;
  bool keep;
  bool short_buffer;
  bool current;
  bool blank;
  bool without_module_0;
};

// The image copied into a buffer, the device's MAC sections merged into it
// or not; the device's pointers put into it.
void ImageToBuffer(HwlAdapter* adapter, const Settings& settings, const std::vector<std::uint8_t>& bytes) {
  const std::vector<std::uint16_t>& device = Record::Get().words();
  const auto words = static_cast<std::uint32_t>(bytes.size() / 2);
  std::vector<std::uint16_t> given(words);
  if (words != 0) std::memcpy(given.data(), bytes.data(), std::size_t{words} * 2);

  const auto image = Exact(given.data(), words);
  const std::uint32_t buffer_words = settings.short_buffer ? words / 2 : words + 1;
  const std::vector<std::uint16_t> filler(buffer_words, 0x5A5A);
  const auto buffer = Exact(filler.data(), buffer_words);
  const HWL_STATUS status = _HwlLan40gWriteShadowRamImageToBuffer(adapter, image.get(), words, settings.keep ? 1 : 0,
                                                                  buffer.get(), buffer_words);
  if (status == HWL_SUCCESS) {
    const std::uint32_t copied = std::min(words, buffer_words);
    Check(Same(buffer.get(), image.get(), std::size_t{copied} * 2), "the buffer is not the image");
    Check(Same(buffer.get() + copied, filler.data() + copied, std::size_t{buffer_words - copied} * 2),
          "the copy wrote past the image's words");
  }
  ForEachDifference(image.get(), given.data(), words, [&](std::uint32_t i) {
    Check(!settings.keep, "a copy that keeps the image's MAC sections changed the image");
    Check(InMacSection(given.data(), image.get(), words, device, i), "the merge changed a word outside the sections");
  });

  // The device's pointer words into the image, and nothing else.
  const auto pointed = Exact(given.data(), words);
  _HwlLan40gWritePointersToImage(adapter, pointed.get(), words);
  ForEachDifference(pointed.get(), given.data(), words, [&](std::uint32_t i) {
    const bool pointer = std::find(std::begin(kPointerWords), std::end(kPointerWords), i) != std::end(kPointerWords);
    Check(pointer, "a word other than a pointer was put into the image");
    Check(pointed[i] == device[i], "a pointer put into the image is not the device's");
  });
}

// The checksum of the shadow RAM's words.
std::uint16_t Checksum(const std::vector<std::uint16_t>& words) {
  std::uint16_t sum = 0;
  const std::uint32_t skipped = words[kSkippedAreaPointer];
  for (std::uint32_t i = 0; i < words.size(); ++i) {
    if (i == kChecksumWord) continue;
    if (i == skipped) {
      i += 1023;
      continue;
    }
    sum = static_cast<std::uint16_t>(sum + words[i]);
  }
  return static_cast<std::uint16_t>(0xBABA - sum);
}

// A shadow-RAM image written to an opened controller.
void WriteShadowRam(const Settings& settings, const std::vector<std::uint8_t>& bytes,
                    const std::vector<std::uint16_t>& device) {
  Controller& controller = Controller::Get(settings.blank);
  controller.Begin(device, !settings.current);
  const auto words = static_cast<std::uint32_t>(
      std::min<std::size_t>(bytes.size() / 2, settings.blank ? kMostBlankWords : kMostNormalWords));
  std::vector<std::uint16_t> given(words);
  if (words != 0) std::memcpy(given.data(), bytes.data(), std::size_t{words} * 2);
  const auto image = Exact(given.data(), words);
  const auto current = Exact(device.data(), device.size());
  const HWL_STATUS status = _HwlLan40gWriteSharedShadowRamImage(
      controller.adapter(), image.get(), words, 0, settings.keep ? 1 : 0, settings.current ? current.get() : nullptr);
  controller.End();
  Check(Same(current.get(), device.data(), device.size() * 2), "the write changed the current image");
  if (status != HWL_SUCCESS) return;
  // The image as written: the device's pointers in it unless it keeps its own.
  const std::vector<std::uint16_t>& now = controller.nic().shadow_ram;
  const std::uint32_t written = std::min(words, kOpenedWords);
  if (kReadOnlyWord < written && !settings.blank)
    Check(now[kReadOnlyWord] == device[kReadOnlyWord], "a read-only word changed");
  ForEachDifference(now.data(), image.get(), written, [&](std::uint32_t i) {
    Check(i == kChecksumWord || (i == kReadOnlyWord && !settings.blank), "a word written is not the image's");
  });
  ForEachDifference(now.data() + written, device.data() + written, kOpenedWords - written,
                    [&](std::uint32_t i) { Check(written + i == kChecksumWord, "a word past the image changed"); });
  Check(now[kChecksumWord] == Checksum(std::vector<std::uint16_t>(now.begin(), now.begin() + kOpenedWords)),
        "the checksum written is not the image's");
}

void Progress(std::uint8_t) {}

// A combined image written module by module to an opened controller.
void WriteCombined(const Settings& settings, const std::vector<std::uint8_t>& bytes,
                   const std::vector<std::uint16_t>& device) {
  Controller& controller = Controller::Get(false);
  controller.Begin(device, true);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const auto image = Exact(bytes.data(), length);
  const HwlProgressCallback progress = settings.keep ? nullptr : &Progress;
  (void)(settings.without_module_0
             ? _HwlLan40gWriteSharedFlashImageWithoutModule0(controller.adapter(), image.get(), length, progress)
             : _HwlLan40gWriteSharedFlashImage(controller.adapter(), image.get(), length, progress));
  controller.End();
  Check(Same(image.get(), bytes.data(), length), "a write changed the caller's image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  fuzz::Stream stream(data, size);
  const std::uint8_t flags = stream.Byte();
  const Settings settings = {.mode = flags & 0x3u,
                             .tiled = (flags & 0x04) != 0,
                             .keep = (flags & 0x08) != 0,
                             .short_buffer = (flags & 0x10) != 0,
                             .current = (flags & 0x20) != 0,
                             .blank = (flags & 0x40) != 0,
                             .without_module_0 = (flags & 0x80) != 0};
  std::uint32_t length = stream.Half();
  std::array<std::uint16_t, 5> device_words{};
  for (std::uint16_t& word : device_words) word = stream.Half();
  const std::uint8_t* given = data + kHeader;
  const std::size_t given_bytes = size - kHeader;
  if (length == 0) length = static_cast<std::uint32_t>(given_bytes);
  length = std::min(length, settings.mode == 2 ? 2 * kMostBlankWords : kMostBytes);
  std::vector<std::uint8_t> bytes(length);
  fuzz::FillImage(bytes, given, given_bytes, settings.tiled);

  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  Record& record = Record::Get();
  run.BeginInput();
  switch (settings.mode) {
    case 0:
    case 1:
      record.words() = DeviceWords(kRecordWords, device_words);
      record.Reset();
      if (settings.mode == 0) {
        Modules(record.adapter(), bytes);
      } else {
        ImageToBuffer(record.adapter(), settings, bytes);
      }
      break;
    case 2:
      WriteShadowRam(settings, bytes, DeviceWords(kOpenedWords, device_words));
      break;
    default:
      WriteCombined(settings, bytes, DeviceWords(kOpenedWords, device_words));
      break;
  }
  run.CheckNothingLeftOnRun();
  return 0;
}
