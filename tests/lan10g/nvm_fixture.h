// The NVM side of a 10-gigabit controller at the register level, for the
// word-access tests: EEC with its grant and flash-update bits, the EEPROM
// read and write registers over a word array, the FLSW registers writing
// into the same array, and (when a test puts one there) an SPI EEPROM on
// the EEC pins. The semaphores are the plain registers the generic
// SW/FW pair takes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lan10g_fixture.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_eeprom.h"
#include "shared/lan10g/lan10g_tessal_nvm.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/blocks/serial_eeprom.h"

namespace lan10g_test {

using Words = std::vector<std::uint16_t>;
using Lines = std::vector<std::string>;

// How the controller behaves; a test changes these before it calls.
struct NvmDevice {
  bool grant = true;                        // EEC grants the pins on request
  bool eerd_done = true;                    // reads through the read register complete
  std::optional<std::uint32_t> eerd_stuck = std::nullopt;  // ... except at this word
  bool eewr_done = true;
  bool flsw_accepts = true;
  bool flsw_error = false;
  bool flsw_done = true;
  bool flash_done = true;   // a flash update completes (and none is running at first)
  bool second_copy = false; // revision 0: bit 25 rises after the first copy
};

inline const sim::Register kNvmRegisters[] = {
    {.name = "status", .offset = LAN10G_STATUS, .width = 4},
    {.name = "EEC",
     .offset = LAN10G_EEC,
     .width = 4,
     .read_only = LAN10G_EEC_DO | LAN10G_EEC_GNT | LAN10G_EEC_FLUDONE | LAN10G_EEC_SEC1VAL},
    {.name = "EERD", .offset = LAN10G_EERD, .width = 4},
    {.name = "EEWR", .offset = LAN10G_EEWR, .width = 4},
    {.name = "FLA", .offset = LAN10G_FLA, .width = 4},
    {.name = "semaphore", .offset = LAN10G_SWSM, .width = 4},
    {.name = "SW_FW_SYNC", .offset = LAN10G_SW_FW_SYNC, .width = 4},
    {.name = "FLSW control", .offset = LAN10G_FLSWCTL, .width = 4},
    {.name = "FLSW data", .offset = LAN10G_FLSWDATA, .width = 4},
    {.name = "FLSW count", .offset = LAN10G_FLSWCNT, .width = 4},
};

class Lan10gNvmTest : public Lan10gAdapterTest {
 protected:
  Lan10gNvmTest() : file_(machine_.clock, 0x20000, kNvmRegisters) {
    State().window = test::RegisterWindow(file_);
    HookRegisters();
    NewContext(0x5200);
    hw_.mac.type = lan10g_mac_velnik;
    (void)lan10g_init_ops_generic(&hw_);  // cannot fail; the generic SW/FW pair
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
  }

  // The NVM as the shared code sees it after its parameters were read.
  void Fit(lan10g_nvm_kind type, std::uint16_t size_words, std::uint16_t addr_bits = 16) {
    hw_.eeprom.type = type;
    hw_.eeprom.size_words = size_words;
    hw_.eeprom.addr_width_bits = addr_bits;
    hw_.eeprom.busy_wait_ms = LAN10G_EEPROM_BUSY_WAIT_MS;
    hw_.eeprom.page_words = 0;
  }

  // The word array behind the read and write registers and FLSW.
  void UseWords(Words words) { nvm_ = std::move(words); }

  // An SPI EEPROM of `words` on the EEC pins.
  sim::SpiEeprom& UseSpi(Words words, int address_bits, std::uint32_t page_bytes, std::uint32_t busy_polls = 0) {
    lines_.reset();
    spi_ = std::make_unique<sim::SpiEeprom>(std::move(words), address_bits, page_bytes, busy_polls);
    file_.Set(LAN10G_EEC, LAN10G_EEC_CS);  // released, clock low
    lines_.emplace(file_, *spi_,
                   sim::RegisterLineBits{.control_register = LAN10G_EEC,
                                         .clock = LAN10G_EEC_SK,
                                         .select = LAN10G_EEC_CS,
                                         .data_register = LAN10G_EEC,
                                         .to_part = LAN10G_EEC_DI,
                                         .from_part = LAN10G_EEC_DO});
    file_.AlsoOnWrite(LAN10G_EEC, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      EecWritten(file, written);
    });
    return *spi_;
  }
  // The part's cycles other than status reads.
  std::vector<sim::SerialEepromCycle> SpiCycles() const {
    std::vector<sim::SerialEepromCycle> cycles;
    for (const sim::SerialEepromCycle& cycle : spi_->log) {
      if (cycle.opcode != LAN10G_SPI_RDSR) cycles.push_back(cycle);
    }
    return cycles;
  }
  Words SpiWords(std::uint32_t from, std::uint32_t count) const {
    Words words;
    for (std::uint32_t i = from; i < from + count; ++i) words.push_back(spi_->Word(i));
    return words;
  }

  // Starts a call: the device as given, the log and the trace empty.
  void Start(const NvmDevice& device) {
    device_ = device;
    file_.ClearBits(LAN10G_EEC, LAN10G_EEC_GNT | LAN10G_EEC_SEC1VAL | LAN10G_EEC_FLUDONE);
    if (device.flash_done) file_.SetBits(LAN10G_EEC, LAN10G_EEC_FLUDONE);
    file_.Set(LAN10G_EEWR, device.eewr_done ? LAN10G_EERD_DONE : 0);
    flash_copies_ = 0;
    file_.log.clear();
    ClearTrace();
  }

  std::uint32_t Value(std::uint32_t offset) const { return static_cast<std::uint32_t>(file_.Value(offset)); }
  std::size_t Count(std::uint32_t offset, bool write) const {
    std::size_t n = 0;
    for (const sim::RegisterAccess& a : file_.log) n += a.offset == offset && a.write == write;
    return n;
  }
  // Values written to a register, in order.
  std::vector<std::uint32_t> Written(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& a : file_.log) {
      if (a.offset == offset && a.write) values.push_back(static_cast<std::uint32_t>(a.value));
    }
    return values;
  }
  // Whether SW/FW resource 0x1 was taken before the first access to
  // `offset`, given back after the last, and is free now.
  bool HeldAround(std::uint32_t offset) const {
    std::optional<std::size_t> first, last, taken, given;
    for (std::size_t i = 0; i < file_.log.size(); ++i) {
      const sim::RegisterAccess& a = file_.log[i];
      if (a.offset == offset) {
        if (!first) first = i;
        last = i;
      }
      if (a.offset == LAN10G_SW_FW_SYNC && a.write) {
        if ((a.value & LAN10G_SWFW_EEPROM) != 0 && !taken) taken = i;
        if ((a.value & LAN10G_SWFW_EEPROM) == 0) given = i;
      }
    }
    return first && taken && given && *taken < *first && *given > *last &&
           (Value(LAN10G_SW_FW_SYNC) & LAN10G_SWFW_EEPROM) == 0;
  }
  std::uint64_t Microseconds() const { return machine_.clock.Now() / sim::kMicrosecond; }

  sim::RegisterFile file_;
  NvmDevice device_;
  Words nvm_;
  std::unique_ptr<sim::SpiEeprom> spi_;
  std::optional<sim::RegisterLines> lines_;
  int flash_copies_ = 0;
  std::optional<std::uint32_t> flsw_address_;

 private:
  std::uint16_t Word(std::uint32_t index) const { return index < nvm_.size() ? nvm_[index] : 0xFFFF; }

  void EecWritten(sim::RegisterFile& file, std::uint64_t written) {
    if ((written & LAN10G_EEC_REQ) != 0) {
      if (device_.grant) file.SetBits(LAN10G_EEC, LAN10G_EEC_GNT);
    } else {
      file.ClearBits(LAN10G_EEC, LAN10G_EEC_GNT);
    }
    if ((written & LAN10G_EEC_FLUP) != 0) {
      file.ClearBits(LAN10G_EEC, LAN10G_EEC_FLUP | LAN10G_EEC_FLUDONE);
      ++flash_copies_;
      if (device_.flash_done) file.SetBits(LAN10G_EEC, LAN10G_EEC_FLUDONE);
      if (device_.second_copy && flash_copies_ == 1) file.SetBits(LAN10G_EEC, LAN10G_EEC_SEC1VAL);
    }
  }

  void HookRegisters() {
    file_.OnWrite(LAN10G_EEC, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      EecWritten(file, written);
    });
    file_.OnWrite(LAN10G_EERD, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      if ((written & LAN10G_EERD_START) == 0) return;
      const std::uint32_t word = static_cast<std::uint32_t>(written >> LAN10G_EERD_ADDR_SHIFT) & 0x3FFF;
      const bool done = device_.eerd_done && device_.eerd_stuck != word;
      file.Set(LAN10G_EERD, done ? std::uint32_t{Word(word)} << 16 | (written & 0xFFFC) | LAN10G_EERD_DONE
                                 : (written & 0xFFFC));
    });
    file_.OnWrite(LAN10G_EEWR, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      if ((written & LAN10G_EERD_START) == 0 || !device_.eewr_done) {
        file.Set(LAN10G_EEWR, written & ~std::uint64_t{LAN10G_EERD_DONE});
        return;
      }
      const std::uint32_t word = static_cast<std::uint32_t>(written >> LAN10G_EERD_ADDR_SHIFT) & 0x3FFF;
      if (word < nvm_.size()) nvm_[word] = static_cast<std::uint16_t>(written >> 16);
      file.Set(LAN10G_EEWR, written | LAN10G_EERD_DONE);
    });
    file_.OnWrite(LAN10G_FLSWCTL, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      flsw_address_.reset();
      if (!device_.flsw_accepts) return;
      flsw_address_ = static_cast<std::uint32_t>(written) & LAN10G_FLSWCTL_ADDR_MASK;
      file.Set(LAN10G_FLSWCTL, written | LAN10G_FLSWCTL_ACCEPTED | (device_.flsw_done ? LAN10G_FLSWCTL_DONE : 0) |
                                   (device_.flsw_error ? LAN10G_FLSWCTL_ERROR : 0));
    });
    file_.OnWrite(LAN10G_FLSWDATA, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
      if (flsw_address_ && *flsw_address_ / 2 < nvm_.size()) {
        nvm_[*flsw_address_ / 2] = static_cast<std::uint16_t>(written);
      }
    });
  }
};

}  // namespace lan10g_test
