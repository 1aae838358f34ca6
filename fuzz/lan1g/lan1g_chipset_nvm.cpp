// The chipset-integrated family's NVM over a chipset flash controller and a
// two-bank flash of any contents, under any sequence of reads, writes,
// commits and flash faults.
//
// Input: one byte of settings (bit 0 the valid bank; bits 1-2 the erase
// block: 256 bytes, 4 KB, 8 KB, 64 KB; bit 3 MAC type 19 with the valid
// bank shown in EEPROM control, else type 21; bits 4-5 the other bank's
// signature bits 7:6, 10b taken as 00b), four bytes seeding the banks'
// contents, then steps. A step's first byte: bits 0-1 the operation, the
// rest its own.
//   0 read: two bytes of word offset (taken modulo 2100), one of count.
//   1 write: two bytes of offset (modulo 2100), bits 2-4 of the step's byte
//     the count minus 1; the words come from the seeded sequence.
//   2 commit (at most three an input; the rest are skipped).
//   3 fault, by bits 2-3: 0 none; 1 the next (next byte) cycles fail;
//     2 the erase of the block at 0x1000 + 64 x (next byte) fails;
//     3 every cycle ends in an access error.
//
// Invariants: the flash holds exactly one valid bank before and after every
// commit; a read that succeeds returns the shadow's word where one is
// pending and the valid bank's otherwise; a successful commit leaves the
// other bank valid with the merged image (word 0x13 with signature bits
// 10b, word 0x3F the new checksum) and no word pending; a failed one leaves
// the valid bank and the pending words as they were.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan1g_context.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_baltreelan_nvm.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "sim/machine.h"

namespace {

constexpr std::uint64_t kFlashAt = 0xFED10000;
constexpr std::uint32_t kBankBytes = 0x1000;  // region sectors 1-2
constexpr std::uint32_t kBase = 0x1000;
constexpr std::uint32_t kWords = 2048;
constexpr std::uint32_t kEecd = 0x0010;
constexpr int kMostCommits = 3;

std::uint32_t gEecd = 0;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  *value = offset == kEecd ? gEecd : 0;
  return 0;
}
HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t, std::uint32_t) { return 0; }

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
};

struct Sequence {
  std::uint32_t state;
  std::uint16_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<std::uint16_t>(state);
  }
};

bool Valid(std::uint8_t signature) { return (signature & 0xC0) == 0x80; }

class Bench {
 public:
  explicit Bench(sim::ChipsetSpiController& flash) : flash_(flash) {}

  std::uint16_t Word(std::uint32_t bank, std::uint32_t word) const {
    const std::size_t at = kBase + bank * kBankBytes + 2 * word;
    return static_cast<std::uint16_t>(flash_.image()[at] | flash_.image()[at + 1] << 8);
  }
  // The valid bank; exactly one must be.
  std::uint32_t ValidBank(const char* when) const {
    const bool first = Valid(flash_.image()[kBase + 0x27]);
    const bool second = Valid(flash_.image()[kBase + kBankBytes + 0x27]);
    fuzz::Check(first != second, when);
    return first ? 0 : 1;
  }

 private:
  sim::ChipsetSpiController& flash_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.KeepRecords(false);
  Input in{data, size};
  const std::uint8_t settings = in.Byte();
  Sequence sequence{static_cast<std::uint32_t>(in.Byte() | in.Byte() << 8 | in.Byte() << 16 | in.Byte() << 24) | 1u};

  const std::uint32_t valid_bank = settings & 1;
  sim::ChipsetSpiSetup setup = sim::Lan1gChipsetFlashSetup(
      {.base_sector = 1, .limit_sector = 2, .valid_bank = 0, .erase_block = static_cast<std::uint8_t>((settings >> 1) & 3), .words = {}});
  for (std::size_t i = 0; i < setup.image.size(); ++i) setup.image[i] = static_cast<std::uint8_t>(sequence.Next());
  std::uint8_t other = static_cast<std::uint8_t>((settings & 0x30) << 2);
  if ((other & 0xC0) == 0x80) other = 0;
  setup.image[kBase + valid_bank * kBankBytes + 0x27] = (setup.image[kBase + valid_bank * kBankBytes + 0x27] & 0x3F) | 0x80;
  setup.image[kBase + (1 - valid_bank) * kBankBytes + 0x27] =
      static_cast<std::uint8_t>((setup.image[kBase + (1 - valid_bank) * kBankBytes + 0x27] & 0x3F) | other);
  sim::ChipsetSpiController flash(machine.clock, std::move(setup));
  flash.cycles.logging = false;
  flash.registers().log.logging = false;
  fuzz::Check(flash.Place(machine.memory, kFlashAt), "the flash page cannot be placed");
  const std::uintptr_t page = machine.memory.Map(kFlashAt, sim::kLan1gFlashPageBytes);
  Bench bench(flash);
  const bool eecd_bank = (settings & 0x08) != 0;

  {
    fuzz::Lan1gContext context(ReadRegister, WriteRegister);
    lan1g_hw* const hw = context.hw();
    hw->mac.type = eecd_bank ? lan1g_baltreelan : lan1g_tollandlan;
    hw->flash_address = page;
    fuzz::Check(lan1g_init_nvm_params_baltreelan(hw) == LAN1G_SUCCESS, "set-up failed");
    std::array<std::optional<std::uint16_t>, kWords> shadow{};
    int commits = 0;

    while (in.more()) {
      const std::uint8_t step = in.Byte();
      std::uint32_t bank = bench.ValidBank("not exactly one valid bank");
      gEecd = eecd_bank ? 0x300 | (bank == 1 ? 0x400000u : 0) : 0;
      switch (step & 3) {
        case 0: {
          const auto offset = static_cast<std::uint16_t>(in.Word() % 2100);
          const std::uint16_t count = in.Byte();
          std::array<std::uint16_t, 256> out{};
          if (lan1g_read_nvm_baltreelan(hw, offset, count, out.data()) != LAN1G_SUCCESS) break;
          fuzz::Check(count != 0 && offset + count <= kWords, "a read out of bounds succeeded");
          for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t word = offset + i;
            fuzz::Check(out[i] == (shadow[word] ? *shadow[word] : bench.Word(bank, word)),
                        "a read differs from the shadow and the valid bank");
          }
          break;
        }
        case 1: {
          const auto offset = static_cast<std::uint16_t>(in.Word() % 2100);
          const auto count = static_cast<std::uint16_t>(((step >> 2) & 7) + 1);
          std::array<std::uint16_t, 8> words{};
          for (auto& w : words) w = sequence.Next();
          const bool fits = offset + count <= kWords;
          fuzz::Check((lan1g_write_nvm_baltreelan(hw, offset, count, words.data()) == LAN1G_SUCCESS) == fits,
                      "a write's bounds");
          for (std::uint32_t i = 0; fits && i < count; ++i) shadow[offset + i] = words[i];
          break;
        }
        case 2: {
          if (++commits > kMostCommits) break;
          // What the commit should write: the merged image with the new checksum.
          std::array<std::uint16_t, kWords> merged{};
          for (std::uint32_t i = 0; i < kWords; ++i) merged[i] = shadow[i] ? *shadow[i] : bench.Word(bank, i);
          std::uint16_t sum = 0;
          for (std::uint32_t i = 0; i < 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + merged[i]);
          merged[0x3F] = static_cast<std::uint16_t>(0xBABA - sum);
          const std::int32_t status = lan1g_update_nvm_checksum_baltreelan(hw);
          const std::uint32_t after = bench.ValidBank("not exactly one valid bank after a commit");
          if (status != LAN1G_SUCCESS) {
            fuzz::Check(after == bank, "a failed commit moved the valid bank");
            // The checksum word may have reached the shadow before the commit failed.
            const lan1g_shadow_ram& checksum = hw->chip_spec.baltreelan.shadow_ram[0x3F];
            if (checksum.modified && !shadow[0x3F]) {
              fuzz::Check(checksum.value == merged[0x3F], "a wrong checksum pending");
              shadow[0x3F] = checksum.value;
            }
            for (std::uint32_t i = 0; i < kWords; ++i) {
              const lan1g_shadow_ram& entry = hw->chip_spec.baltreelan.shadow_ram[i];
              fuzz::Check(entry.modified == shadow[i].has_value() && (!entry.modified || entry.value == *shadow[i]),
                          "a failed commit changed the pending words");
            }
            break;
          }
          fuzz::Check(after != bank, "a commit kept the old bank");
          for (std::uint32_t i = 0; i < kWords; ++i) {
            const std::uint16_t expected = i == 0x13 ? static_cast<std::uint16_t>((merged[i] & 0x3FFF) | 0x8000) : merged[i];
            fuzz::Check(bench.Word(after, i) == expected, "the new bank differs from the merged image");
          }
          for (const lan1g_shadow_ram& entry : hw->chip_spec.baltreelan.shadow_ram) {
            fuzz::Check(!entry.modified && entry.value == 0xFFFF, "a word still pending after a commit");
          }
          shadow.fill(std::nullopt);
          break;
        }
        default:
          switch ((step >> 2) & 3) {
            case 0:
              flash.FailCycles(0);
              flash.faults().failing_erase_address.reset();
              flash.faults().access_error = false;
              break;
            case 1:
              flash.FailCycles(in.Byte());
              break;
            case 2:
              flash.faults().failing_erase_address = kBase + 64u * in.Byte();
              break;
            default:
              flash.faults().access_error = true;
              break;
          }
          break;
      }
    }
  }
  machine.memory.Unmap(page);
  flash.Remove(machine.memory);
  fuzz::Check(machine.allocations.live.empty(), "a heap block is left");
  return 0;
}
