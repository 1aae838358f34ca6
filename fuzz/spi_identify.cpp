// The library's serial flash identification over whatever a part answers,
// then the erase and the programming the identified row asks for, on the
// bit-banged lines of the simulated part.
//
// Input: the three bytes of the part's JEDEC answer, a byte saying which
// legacy opcodes it knows (bit 0 90h, bit 1 ABh, bit 2 15h), their three
// two-byte answers, then the data to program from address 0 (at most 260
// bytes: a whole page and smallest erase granule, 256 bytes, and part of the
// next reach all the code; each byte is some hundred register accesses on
// the lines, most of an input's time).
//
// Identification ends with a row of the table (copied whole but for the
// size, which a capacity byte can only make a power of two or zero) or with
// "Flash does not exist" and ID 0xFDFD. An erase for the data issues no more
// erase commands than the data spans sectors of the row's smallest granule,
// and the programming lands the data, or refuses a protected row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_flash_i.h"
#include "sim/devices/blocks/pin_lines.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"

namespace {

constexpr std::size_t kHeader = 10;
constexpr std::size_t kLargestData = 260;
constexpr std::uint32_t kPartBytes = 0x10000;
constexpr std::uint32_t kControl = 0x10;
constexpr std::uint32_t kData = 0x14;
constexpr HWL_STATUS kFlashDoesNotExist = 0xC86A200D;
constexpr HWL_STATUS kFlashIdIsUnknown = 0x086A200E;

const sim::Register kLines[] = {
    {.name = "SPI control", .offset = kControl, .width = 4, .reset = 0x02},
    {.name = "SPI data", .offset = kData, .width = 4, .reset = 0x08, .read_only = 0x08},
};

sim::RegisterFile* gRegisters = nullptr;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  *value = static_cast<std::uint32_t>(gRegisters->Read(offset, 4));
  return 0;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  gRegisters->Write(offset, value, 4);
  return 0;
}

bool IsEraseOpcode(std::uint8_t opcode) {
  for (const std::uint8_t erase : {0x20, 0x52, 0x60, 0x62, 0xC7, 0xD7, 0xD8, 0xDB}) {
    if (opcode == erase) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  // One machine for the run: an input takes only heap blocks of it, and gives
  // them back (checked below). The part and its lines are the input's own.
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  run->BeginInput();
  sim::Machine& machine = run->machine;

  sim::SpiPartRow row{};
  row.jedec_id = {data[0], data[1], data[2]};
  const auto legacy = [&](int n) -> std::optional<std::array<std::uint8_t, 2>> {
    if ((data[3] >> n & 1) == 0) return std::nullopt;
    return std::array<std::uint8_t, 2>{data[4 + 2 * n], data[5 + 2 * n]};
  };
  row.id_90 = legacy(0);
  row.id_ab = legacy(1);
  row.id_15 = legacy(2);
  row.size = kPartBytes;
  row.sector_size = 0x1000;
  row.block_size = 0x10000;
  row.page_size = 256;
  row.chip_erase = 0xC7;
  row.sector_erase = 0x20;
  row.block_erase = 0xD8;
  row.page_program = true;
  row.byte_program = true;
  row.enable_write_status = true;
  const std::vector<std::uint8_t> bytes(data + kHeader, data + std::min(size, kHeader + kLargestData));

  sim::RegisterFile registers(machine.clock, 0x20, kLines);
  registers.log.logging = false;  // unread; thousands of accesses an input
  sim::SpiPart part(row);
  part.log.logging = false;  // read for the erase only
  const sim::RegisterLines lines(registers, part, sim::RegisterLineBits{kControl, 0x01, 0x02, kData, 0x04, 0x08});
  gRegisters = &registers;
  HWL_DEVICE_LOCATION location{};
  HwlAdapter* adapter = nullptr;
  fuzz::Check(_HwlAllocateAdapterHandle(&location, &adapter) == HWL_SUCCESS, "no adapter record");
  adapter->Operations.ReadMacRegister32 = ReadRegister;
  adapter->Operations.WriteMacRegister32 = WriteRegister;
  HwlFlashInfo& info = adapter->FlashInfo;
  info.SpiControlRegister = kControl;
  info.SpiClockMask = 0x01;
  info.SpiSelectMask = 0x02;
  info.SpiDataRegister = kData;
  info.SpiDataOutMask = 0x04;
  info.SpiDataInMask = 0x08;
  info.SpiDataInShift = 3;

  const HWL_STATUS identified = _HwlIdentifySerialFlash(adapter);
  if (identified != HWL_SUCCESS) {
    fuzz::Check(identified == kFlashDoesNotExist, "identification failed with another status");
    fuzz::Check(info.FlashId == 0xFDFD && info.Part.Id == 0xFDFD, "an unknown part kept another ID");
    fuzz::Check(info.SerialIdentified == 0, "an unknown part counted as identified");
  } else {
    const HwlSpiFlashPart* found = nullptr;
    for (const HwlSpiFlashPart& candidate : kHwlSpiFlashParts) {
      if (candidate.Id == info.Part.Id) {
        found = &candidate;
        break;
      }
    }
    fuzz::Check(found != nullptr && info.FlashId == found->Id && info.SerialIdentified == 1,
                "the identified part is no row of the table");
    HwlSpiFlashPart copy = info.Part;
    copy.Size = found->Size;
    fuzz::Check(std::memcmp(&copy, found, sizeof(copy)) == 0, "the row was not copied whole");
    const std::uint32_t detected = info.SerialFlashSize;
    fuzz::Check(detected == info.Part.Size, "the record and its row copy disagree on the size");
    fuzz::Check(detected == found->Size || found->Size == 0, "a sized row got another size");
    fuzz::Check(found->Size != 0 || detected == 0 || (detected & (detected - 1)) == 0 ||
                    detected % 0x20000 == 0,
                "a detected size that no capacity byte gives");

    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), detected));
    const std::uint32_t granule = std::min(info.Part.SmallSectorSize == 0 ? ~0u : info.Part.SmallSectorSize,
                                           info.Part.BlockSize == 0 ? ~0u : info.Part.BlockSize);
    part.log.clear();
    part.log.logging = true;
    const HWL_STATUS erased = _HwlSerialFlashEraseForImage(adapter, length);
    part.log.logging = false;
    std::size_t erases = 0;
    for (const sim::SpiPartCycle& cycle : part.log) erases += IsEraseOpcode(cycle.opcode) ? 1 : 0;
    fuzz::Check(granule == ~0u || erases <= length / granule + 1, "more erase commands than the data needs");
    fuzz::Check(erased != HWL_SUCCESS || length != 0, "an empty erase reported success");

    if (length != 0) {
      part.memory().assign(kPartBytes, 0xFF);
      const HWL_STATUS programmed = _HwlSerialFlashProgram(adapter, bytes.data(), length, 0, nullptr);
      if (info.Part.ProgramMethod >= 2) {
        fuzz::Check(programmed == kFlashIdIsUnknown, "a protected part was programmed");
      } else {
        fuzz::Check(programmed == HWL_SUCCESS, "programming failed");
        fuzz::Check(std::equal(bytes.begin(), bytes.begin() + length, part.memory().begin()),
                    "the data did not land");
      }
    }
  }
  _HwlFreeAdapterHandle(adapter);
  gRegisters = nullptr;
  run->CheckNothingLeftOnRun();
  return 0;
}
