// The fennick flash's combined-image routines over an untrusted image: the
// module sizes from the image and where each module lies in it, a module
// update, and a protected whole-image write followed by its verification,
// on a simulated fennick whose shadow RAM and flash start from the image.
//
// Input: byte 0 switches (bit 0 the flash holds 2 MB, else 1 MB, so the
// option ROM is there or not; bit 1 the shadow RAM runs from bank 1; bit 2
// the update patches the module at a non-zero offset; bit 3 the
// authenticator rejects the image; bit 4 the write is verified, byte by
// byte, which is slow, on an FLSW engine that is ready at once (without
// it the engine answers busy once after each command, so every ready wait
// of a command still sees it busy, while a data step's finds it ready);
// bit 5 the image is instead the start of a chipset controller's flash,
// read as a flash descriptor; bit 6 the verified flash's shadow-RAM banks
// are the image's, where without it they are so only in their first 256
// bytes and hold the image's bytes inverted past them, so a verification
// finds a bank byte that differs, soon, rather than reading on for
// thousands of bytes), byte 1 the module updated (an index into the
// module numbers, some of them unsupported), then the image, at most
// 12 KB. The controller commits its shadow RAM to the flash 10 us after
// it is asked (its default 20 ms would be 4,000 polls of the done bit).
//
// The image is a heap buffer exactly as long as it is, so any access past
// it is the sanitizer's to catch; the caller's image never changes; the
// shadow-RAM banks below 8 KB are never written; whatever a routine reports
// of a module lies inside the image; and at the end nothing is left
// allocated, mapped or open. A descriptor gives a flash size that is one of
// the sizes it can encode, or none at all. The flash's memory is kept for
// the run and erased after each input where it could have changed; every
// 64th input of each flash size finds the whole of it blank.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_flash.h"
#include "adapters/module0/gbe1_flash_fennick.h"
#include "adapters/module0/gbe1_flash_fennick_image.h"
#include "adapters/module0/gbe1_flash_sw_sequencing.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_flash_i.h"
#include "hwl_internal.h"
#include "hwl_polls_i.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "sim/devices/lan1g/lan1g_fennick_flash.h"
#include "sim/devices/lan1g/lan1g_flash.h"
#include "sim/machine.h"

namespace {

constexpr std::size_t kHeader = 2;
constexpr std::size_t kMostBytes = 0x3000;
constexpr std::uint32_t kModules[] = {0, 7, 9, 13, 1, 16};
constexpr std::uint32_t kBus = 6;
constexpr std::uint16_t kFennickDeviceId = 0x11E0;
constexpr std::uint32_t kShadowWords = 2048;
constexpr std::uint32_t kBanksEnd = 0x2000;
constexpr std::uint32_t kBanksCopied = 0x100;       // of a verified flash without bit 6
constexpr std::uint16_t kChipsetDeviceId = 0x1132;  // MAC code 50
constexpr std::size_t kChipsetFlashBytes = 0x10000;
constexpr std::uint32_t kSmallestDescribed = 0x80000;
constexpr std::uint32_t kWholeCheckEvery = 64;

// Whether memory is blank. Compared as a block, since a loop over megabytes
// would cost more than the rest of the input.
bool Blank(const std::vector<std::uint8_t>& memory) {
  static const std::vector<std::uint8_t> erased(0x200000, 0xFF);
  return memory.size() <= erased.size() && std::memcmp(memory.data(), erased.data(), memory.size()) == 0;
}

// The flash's memory of each size, kept for the run and blank between
// inputs: erasing or comparing a megabyte or two per input would cost more
// than the rest of the input. After each input only the bytes it could have
// made other than blank are erased again (the image's, those the engine
// programmed, or all of it once the lines selected the part, which works on
// a copy); every 64th input of a size checks the whole memory blank before
// the image goes in, so no byte of an earlier input's flash reaches a later
// one unseen. Never destroyed, like the run machine.
class KeptFlash {
 public:
  static KeptFlash& Get(std::uint32_t size) {
    static KeptFlash* const kept[2] = {new KeptFlash(0x100000), new KeptFlash(0x200000)};
    return *kept[size == 0x100000 ? 0 : 1];
  }

  // The blank memory for this input's flash, checked whole now and then.
  sim::Lan1gFennickFlashStorage Lend() {
    if (uses_++ % kWholeCheckEvery == 0) {
      fuzz::Check(Blank(storage_.engine) && Blank(storage_.part), "the flash holds something of an input before");
    }
    return std::move(storage_);
  }

  // Tracks the bytes the engine programs, from the input's first write on.
  void Watch(sim::Lan1gFennickFlash& flash, std::uint32_t image_bytes) {
    low_ = 0;
    high_ = image_bytes;
    flash.engine.written = [this](std::uint32_t address, std::uint8_t) { Programmed(address); };
  }

  // The memory back from the input's flash, blank again.
  void Return(sim::Lan1gFennickFlash& flash) {
    const bool lines = flash.lines_cycles != 0;
    flash.engine.written = nullptr;
    storage_ = flash.TakeStorage();
    if (lines) {
      std::fill(storage_.engine.begin(), storage_.engine.end(), std::uint8_t{0xFF});
      std::fill(storage_.part.begin(), storage_.part.end(), std::uint8_t{0xFF});
    } else if (low_ < high_) {
      std::fill(storage_.engine.begin() + low_, storage_.engine.begin() + high_, std::uint8_t{0xFF});
    }
    storage_.blank = true;
  }

 private:
  // Serves the input and holds no code under test: left out of the coverage
  // instrumentation, as a write calls it for every byte it programs, and its
  // comparison hooks would cost more than the engine's step.
  __attribute__((no_sanitize("coverage"))) void Programmed(std::uint32_t address) {
    if (address < low_) low_ = address;  // written out: a std::min call would be instrumented
    if (address >= high_) high_ = address + 1;
  }

  explicit KeptFlash(std::uint32_t size)
      : storage_{std::vector<std::uint8_t>(size, 0xFF), std::vector<std::uint8_t>(size, 0xFF), true} {}

  sim::Lan1gFennickFlashStorage storage_;
  std::uint64_t uses_ = 0;
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0;
};

std::unique_ptr<std::uint8_t[]> Exact(const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  return buffer;
}

// Whatever a routine says of a module lies inside the image.
void CheckModules(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length) {
  for (const std::uint32_t module : kModules) {
    std::uint32_t size = 0;
    (void)HwlGetFlashModuleSizeFromBuffer(adapter, module, image, length, &size);
    std::uint32_t offset = 0;
    (void)_HwlFennickGetFlashModuleOffsetFromBuffer(module, image, length, &offset);
    const std::uint8_t* found = nullptr;
    std::uint32_t found_size = 0;
    if (HwlGetModuleFromComboImage(adapter, module, image, length, &found, &found_size) == HWL_SUCCESS) {
      fuzz::Check(found >= image && found <= image + length, "a module starts outside the image");
      fuzz::Check(found_size <= static_cast<std::uint32_t>(image + length - found), "a module ends outside the image");
    }
  }
}

void Exercise(HwlAdapter* adapter, sim::Lan1g& nic, const std::uint8_t* data, std::size_t size) {
  const std::uint32_t module = kModules[data[1] % (sizeof(kModules) / sizeof(kModules[0]))];
  const bool patch = (data[0] & 0x4) != 0;
  const std::vector<std::uint8_t> bytes(data + kHeader, data + kHeader + std::min(size - kHeader, kMostBytes));
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const std::vector<std::uint8_t> banks(nic.fennick_flash()->engine.memory().begin(),
                                        nic.fennick_flash()->engine.memory().begin() + kBanksEnd);

  auto image = Exact(bytes);
  CheckModules(adapter, image.get(), length);

  std::uint32_t module_size = 0;
  const std::uint32_t offset =
      patch && HwlGetFlashModuleSize(adapter, module, &module_size) == HWL_SUCCESS && module_size > 1 ? 1 : 0;
  (void)_HwlFennickUpdateFlashModule(adapter, module, offset, image.get(), length);
  (void)HwlWriteFlashImage(adapter, image.get(), length, nullptr);
  std::uint32_t failing = 0;
  if ((data[0] & 0x10) != 0) (void)HwlVerifyFlash(adapter, 0, image.get(), length, &failing, nullptr);
  fuzz::Check(std::equal(bytes.begin(), bytes.end(), image.get()), "the caller's image changed");

  const auto& memory = nic.fennick_flash()->engine.memory();
  fuzz::Check(std::equal(banks.begin(), banks.end(), memory.begin()), "a shadow-RAM bank was written");
}

// The image as the start of a chipset controller's flash under software
// sequencing: the descriptor read sizes the flash from it, or refuses it.
void ReadDescriptor(sim::Machine& machine, const std::uint8_t* data, std::size_t size) {
  const fuzz::PluggedFunction plugged(machine, kBus, 0, 0, LAN1G_VENDOR_ID, kChipsetDeviceId);
  sim::PciFunction& function = *plugged;
  sim::Lan1g nic(machine.clock, sim::Lan1gPersonalityFor(kChipsetDeviceId), kChipsetDeviceId);
  nic.SetLogging(false);
  nic.Attach(function, 2);
  fuzz::PlaceBars(machine, kBus);
  nic.UseMicrowire(std::vector<std::uint16_t>(64, 0xFFFF), 6);
  sim::ChipsetSpiSetup setup = sim::Lan1gChipsetFlashSetup({});
  setup.image.assign(kChipsetFlashBytes, 0xFF);
  std::copy(data + kHeader, data + kHeader + std::min(size - kHeader, kChipsetFlashBytes), setup.image.begin());
  const std::vector<std::uint8_t> before = setup.image;
  setup.descriptor_valid = false;
  // The read cycles on the opcode menu platform firmware leaves.
  setup.opcode_menu = 0xD8209F0504030201;
  setup.prefixes_and_types = 0xFA6F0006;
  setup.part = sim::Lan1gSpiFlashRow(0xEF40, static_cast<std::uint32_t>(kChipsetFlashBytes));
  sim::ChipsetSpiController& controller = nic.UseChipsetFlash(std::move(setup));
  nic.SetLogging(false);
  nic.Apply();

  HwlAdapter* adapter = nullptr;
  fuzz::Check(fuzz::OpenOnBus(kBus, GBE1_INIT_CLAIMED | GBE1_INIT_FLASH, adapter) == HWL_SUCCESS,
              "the adapter did not open");
  fuzz::Check(HwlGbe1MapAndIdFlash(adapter) == HWL_SUCCESS, "the flash controller was not mapped");
  if (_HwlGbe1ReadFlashDescriptor(adapter) == HWL_SUCCESS) {
    const std::uint32_t bytes = adapter->FlashInfo.SerialFlashSize;
    fuzz::Check(bytes >= kSmallestDescribed && bytes <= kSmallestDescribed << 7 && (bytes & (bytes - 1)) == 0,
                "a described flash size no descriptor encodes");
  }
  if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);
  fuzz::Check(std::equal(before.begin(), before.end(), controller.image().begin()), "reading a descriptor wrote the flash");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  run.BeginInput();
  sim::Machine& machine = run.machine;
  if ((data[0] & 0x20) != 0) {
    ReadDescriptor(machine, data, size);
    run.CheckNothingLeftOnRun();
    return 0;
  }
  const std::uint32_t saved_polls = gHwlPolls.FlswReady;
  gHwlPolls.FlswReady = 16;
  {
    const fuzz::PluggedFunction plugged(machine, kBus, 0, 0, LAN1G_VENDOR_ID, kFennickDeviceId);
    sim::PciFunction& function = *plugged;
    sim::Lan1g nic(machine.clock, sim::Lan1gPersonalityFor(kFennickDeviceId), kFennickDeviceId);
    nic.SetLogging(false);
    nic.firmware.firmware_semaphore = 0x8000;
    nic.Attach(function, 2);
    fuzz::PlaceBars(machine, kBus);
    // The shadow RAM and the flash start from the image.
    const std::size_t image_bytes = std::min(size - kHeader, kMostBytes);
    std::vector<std::uint16_t> shadow(kShadowWords, 0xFFFF);
    for (std::size_t i = 0; i < kShadowWords && 2 * i + 1 < image_bytes; ++i) {
      shadow[i] = static_cast<std::uint16_t>(data[kHeader + 2 * i] | data[kHeader + 2 * i + 1] << 8);
    }
    nic.UseFlash(shadow);
    const std::uint32_t flash_size = (data[0] & 0x1) != 0 ? 0x200000u : 0x100000u;
    KeptFlash& kept = KeptFlash::Get(flash_size);
    // A verification reads thousands of bytes, each a command of its own:
    // its engine is ready at once, while the others answer busy once after
    // each step, so the ready waits still see a busy engine.
    const std::uint32_t busy_reads = (data[0] & 0x10) != 0 ? 0 : 1;
    sim::Lan1gFennickFlash& flash =
        nic.UseFennickFlash({.size = flash_size, .protect = true, .busy_reads = busy_reads}, kept.Lend());
    // Busy after each command only: a data step's wait reads the engine
    // once, where a busy answer after every dword doubled a write's
    // register accesses and added a delay request to each.
    flash.engine.busy_after_data = false;
    kept.Watch(flash, static_cast<std::uint32_t>(image_bytes));
    flash.second_bank = (data[0] & 0x2) != 0;
    flash.reject_image = (data[0] & 0x8) != 0;
    flash.authenticate_ms = 1;
    // A commit still answers busy at its first poll, then done.
    nic.flash_update_us = 10;
    flash.part.log.logging = false;
    flash.engine.commands.logging = false;  // a verification sends a command per byte
    std::copy(data + kHeader, data + kHeader + image_bytes, flash.engine.memory().begin());
    if ((data[0] & 0x50) == 0x10) {
      // A verification compares the banks with the image byte by byte, a
      // flash command each; a flash that holds them as the image does is
      // read to the banks' end or the image's. Past their first bytes they
      // hold the image's bytes inverted, so it stops at the first of those
      // it compares, unless bit 6 keeps the image there.
      auto& memory = flash.engine.memory();
      for (std::size_t at = kBanksCopied; at < std::min<std::size_t>(image_bytes, kBanksEnd); ++at) {
        memory[at] = static_cast<std::uint8_t>(~memory[at]);
      }
    }
    nic.SetLogging(false);
    nic.Apply();

    HwlAdapter* adapter = nullptr;
    const HWL_STATUS opened = fuzz::OpenOnBus(kBus, GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH, adapter);
    fuzz::Check(opened == HWL_SUCCESS, "the adapter did not open");
    // The flash record as identification leaves it.
    HwlFlashInfo& record = adapter->FlashInfo;
    record.FlashId = 0xEF40;
    record.FlashSize = flash.setup.size;
    record.SerialFlashSize = flash.setup.size;
    record.FlswControlRegister = 0x12048;
    record.FlswDataRegister = 0x1204C;
    record.FlswCountRegister = 0x12050;
    _HwlFennickSetupFlashOperations(adapter);
    Exercise(adapter, nic, data, size);
    (void)HwlReleaseAdapter(adapter);
    kept.Return(flash);
  }
  run.CheckNothingLeftOnRun();
  gHwlPolls.FlswReady = saved_polls;
  return 0;
}
