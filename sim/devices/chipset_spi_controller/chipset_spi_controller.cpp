#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sim {
namespace {

using namespace spi;

constexpr std::uint32_t kStatusFlags = kDone | kCycleError | kAccessError;
constexpr std::uint32_t kStatusReadOnly = kEraseBlockBits | kInProgress | kSafMode | kDescriptorValid | kLockDown;
constexpr const char* kDataNames[kDataBytes / 4] = {"FDATA0", "FDATA1", "FDATA2",  "FDATA3",  "FDATA4",  "FDATA5",
                                                     "FDATA6", "FDATA7", "FDATA8",  "FDATA9",  "FDATA10", "FDATA11",
                                                     "FDATA12", "FDATA13", "FDATA14", "FDATA15"};
constexpr const char* kRegionNames[kRegionCount] = {"FREG0", "FREG1", "FREG2", "FREG3", "FREG4",  "FREG5",
                                                    "FREG6", "FREG7", "FREG8", "FREG9", "FREG10", "FREG11"};
constexpr const char* kRangeNames[kProtectedRangeCount] = {"PR0", "PR1", "PR2", "PR3", "PR4"};

// The page's registers with the reset values the set-up gives. Software only
// reads permissions, regions, ranges and capabilities: firmware set them.
std::vector<Register> Registers(const ChipsetSpiSetup& setup) {
  std::uint32_t status = 0;
  if (setup.saf_mode) status |= kSafMode;
  if (setup.descriptor_valid) status |= kDescriptorValid;
  if (setup.lock_down) status |= kLockDown;
  if (setup.always_busy) status |= kInProgress;
  status |= (std::uint32_t{setup.erase_block.value_or(0)} << kEraseBlockShift) & kEraseBlockBits;
  std::vector<Register> rows = {
      {.name = "REGION", .offset = kOwnRegion, .width = 4, .reset = setup.own_region, .read_only = 0xFFFFFFFF},
      {.name = "HSFS",
       .offset = kStatus,
       .width = 4,
       .reset = status,
       .read_only = kStatusReadOnly,
       .write_one_clears = kStatusFlags,
       .self_clearing = kGo},
      {.name = "FADDR", .offset = kAddress, .width = 4},
  };
  const auto fixed = [&rows, &setup](const char* name, std::uint32_t offset, std::uint32_t value) {
    if (offset + 4 > setup.page_bytes) return;
    // Software sequencing takes the place of the last protected ranges.
    if (setup.part && offset >= kSoftwareCycle && offset < kOpcodeMenuHigh + 4) return;
    rows.push_back({.name = name, .offset = offset, .width = 4, .reset = value, .read_only = 0xFFFFFFFF});
  };
  for (std::uint32_t i = 0; i < kDataBytes / 4; ++i) {
    rows.push_back({.name = kDataNames[i], .offset = kData + 4 * i, .width = 4});
  }
  fixed("FRAP", kPermissions, setup.permissions);
  for (std::uint32_t i = 0; i < kRegionCount; ++i) fixed(kRegionNames[i], kRegion + 4 * i, setup.regions[i]);
  for (std::uint32_t i = 0; i < kProtectedRangeCount; ++i) {
    fixed(kRangeNames[i], kProtectedRange + 4 * i, setup.protected_ranges[i]);
  }
  fixed("CAPL", kCapabilitiesLower, setup.capabilities_lower);
  fixed("CAPU", kCapabilitiesUpper, setup.capabilities_upper);
  if (setup.part && kOpcodeMenuHigh + 4 <= setup.page_bytes) {
    rows.push_back({.name = "SSFS",
                    .offset = kSoftwareCycle,
                    .width = 4,
                    .reset = setup.always_busy ? kSoftwareInProgress : 0,
                    .read_only = 0xF3,  // in progress and the reserved status bits
                    .write_one_clears = kSoftwareDone | kSoftwareError,
                    .self_clearing = kSoftwareGo});
    rows.push_back({.name = "PREOP", .offset = kPrefixOpcodes, .width = 4, .reset = setup.prefixes_and_types});
    rows.push_back({.name = "OPMENU0",
                    .offset = kOpcodeMenuLow,
                    .width = 4,
                    .reset = static_cast<std::uint32_t>(setup.opcode_menu)});
    rows.push_back({.name = "OPMENU1",
                    .offset = kOpcodeMenuHigh,
                    .width = 4,
                    .reset = static_cast<std::uint32_t>(setup.opcode_menu >> 32)});
  }
  return rows;
}

}  // namespace

ChipsetSpiController::ChipsetSpiController(Clock& clock, ChipsetSpiSetup setup)
    : setup_(std::move(setup)),
      registers_(clock, setup_.page_bytes, Registers(setup_)),
      error_cycles_left_(setup_.error_cycles) {
  registers_.OnWrite(kStatus, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kGo) != 0) Go(static_cast<std::uint32_t>(written));
  });
  registers_.OnRead(kStatus, [this](RegisterFile&, std::uint32_t) {
    if (!running_ || setup_.never_finishes) return;
    if (polls_left_ > 0) {
      --polls_left_;
      return;
    }
    Finish();
  });
  if (!setup_.part) return;
  SpiPartRow row = *setup_.part;
  if (setup_.image.empty()) setup_.image.assign(row.size != 0 ? row.size : 0x80000, 0xFF);
  row.size = static_cast<std::uint32_t>(setup_.image.size());
  part_ = std::make_unique<SpiPart>(row, setup_.part_busy_polls);
  part_->memory() = std::move(setup_.image);
  setup_.image.clear();
  if (kOpcodeMenuHigh + 4 > setup_.page_bytes) return;
  registers_.OnWrite(kSoftwareCycle, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kSoftwareGo) != 0) SoftwareGo(static_cast<std::uint32_t>(written));
  });
  registers_.OnRead(kSoftwareCycle, [this](RegisterFile&, std::uint32_t) { SoftwarePoll(); });
}

void WriteFlashDescriptor(std::vector<std::uint8_t>& image, std::uint8_t component_base, std::uint8_t component) {
  const std::size_t at = std::size_t{component_base} * 16;
  if (image.size() < std::max<std::size_t>(at + 1, 6)) image.resize(std::max<std::size_t>(at + 1, 6), 0xFF);
  for (int i = 0; i < 4; ++i) image[i] = static_cast<std::uint8_t>(kDescriptorSignature >> (8 * i));
  image[4] = component_base;
  image[5] = 0;  // one component
  image[at] = component;
}

void ChipsetSpiController::Transfer(const std::vector<std::uint8_t>& out, std::uint8_t* in, std::uint32_t in_bytes) {
  part_->Cycle(out, in, in_bytes);
}

void ChipsetSpiController::SoftwareGo(std::uint32_t control) {
  // A go while a cycle runs (or while the controller is held busy) is lost.
  if (software_running_ || (registers_.Value(kSoftwareCycle) & kSoftwareInProgress) != 0) return;
  const std::uint32_t entry = (control >> kSoftwareEntryShift) & 7;
  const std::uint64_t menu = registers_.Value(kOpcodeMenuLow) | registers_.Value(kOpcodeMenuHigh) << 32;
  const auto opcode = static_cast<std::uint8_t>(menu >> (8 * entry));
  const auto prefixes = static_cast<std::uint32_t>(registers_.Value(kPrefixOpcodes));
  const std::uint32_t type = (prefixes >> (16 + 2 * entry)) & 3;
  const bool atomic = (control & kSoftwareAtomic) != 0;
  const bool writes = (type & 1) != 0;
  const auto prefix =
      atomic ? static_cast<std::uint8_t>(prefixes >> ((control & kSoftwarePrefix) != 0 ? 8 : 0)) : std::uint8_t{0};
  const std::uint32_t count = (control & kSoftwareData) != 0 ? ((control >> kSoftwareCountShift) & 0x3F) + 1 : 0;
  const std::uint32_t address = static_cast<std::uint32_t>(registers_.Value(kAddress)) & 0xFFFFFF;
  software_cycles.push_back({prefix, opcode, (type & 2) != 0 ? std::optional(address) : std::nullopt, count});
  software_running_ = true;
  software_waits_for_part_ = false;
  software_polls_left_ = setup_.busy_polls;
  registers_.SetBits(kSoftwareCycle, kSoftwareInProgress);
  if (setup_.access_error || setup_.cycle_error || error_cycles_left_ > 0) {
    if (error_cycles_left_ > 0) --error_cycles_left_;
    software_outcome_ = kSoftwareError;
    return;
  }
  if (atomic) Transfer({prefix}, nullptr, 0);
  std::vector<std::uint8_t> out{opcode};
  if ((type & 2) != 0) {
    out.push_back(static_cast<std::uint8_t>(address >> 16));
    out.push_back(static_cast<std::uint8_t>(address >> 8));
    out.push_back(static_cast<std::uint8_t>(address));
  }
  std::uint8_t data[kDataBytes] = {};
  for (std::uint32_t i = 0; writes && i < count; ++i) {
    out.push_back(static_cast<std::uint8_t>(registers_.Value(kData + (i & ~3u)) >> (8 * (i & 3))));
  }
  Transfer(out, data, writes ? 0 : count);
  for (std::uint32_t i = 0; !writes && i < count; i += 4) {
    registers_.Set(kData + i, std::uint32_t{data[i]} | std::uint32_t{data[i + 1]} << 8 |
                                  std::uint32_t{data[i + 2]} << 16 | std::uint32_t{data[i + 3]} << 24);
  }
  software_outcome_ = kSoftwareDone;
  software_waits_for_part_ = atomic;
}

// Each look at the status byte is a poll: an atomic cycle first reads the
// part's status until the part is idle, then the cycle takes its polls.
void ChipsetSpiController::SoftwarePoll() {
  if (!software_running_ || setup_.never_finishes) return;
  if (software_waits_for_part_) {
    std::uint8_t status = 0;
    Transfer({0x05}, &status, 1);
    if ((status & spi_part::kBusy) != 0) return;
    software_waits_for_part_ = false;
  }
  if (software_polls_left_ > 0) {
    --software_polls_left_;
    return;
  }
  software_running_ = false;
  registers_.ClearBits(kSoftwareCycle, kSoftwareInProgress);
  registers_.SetBits(kSoftwareCycle, software_outcome_);
}

bool ChipsetSpiController::Place(PhysicalMemory& memory, std::uint64_t base) {
  if (placed_at_ || !memory.Add(At(base))) return false;
  placed_at_ = base;
  return true;
}

void ChipsetSpiController::Remove(PhysicalMemory& memory) {
  if (placed_at_) memory.Remove(*placed_at_);
  placed_at_.reset();
}

void ChipsetSpiController::Go(std::uint32_t control) {
  // A go while a cycle runs (or while the controller is held busy) is lost.
  if (running_ || (registers_.Value(kStatus) & kInProgress) != 0) return;
  const SpiCycleRecord cycle{(control >> kCycleShift) & 0xF,
                             static_cast<std::uint32_t>(registers_.Value(kAddress)) & kAddressBits,
                             ((control >> kCountShift) & 0x3F) + 1};
  cycles.push_back(cycle);
  outcome_ = Run(cycle);
  running_ = true;
  polls_left_ = setup_.busy_polls;
  registers_.SetBits(kStatus, kInProgress);
}

void ChipsetSpiController::Finish() {
  running_ = false;
  registers_.ClearBits(kStatus, kInProgress);
  registers_.SetBits(kStatus, outcome_);
}

bool ChipsetSpiController::ReadProtected(std::uint32_t address, std::uint32_t bytes) const {
  for (std::uint32_t range : setup_.protected_ranges) {
    if ((range & kProtectReads) == 0) continue;
    const std::uint64_t base = std::uint64_t{range & 0x7FFF} << 12;
    const std::uint64_t end = (std::uint64_t{(range >> 16) & 0x7FFF} << 12) + 0x1000;
    if (address < end && address + std::uint64_t{bytes} > base) return true;
  }
  return false;
}

std::uint32_t ChipsetSpiController::Run(const SpiCycleRecord& cycle) {
  if (setup_.access_error) return kDone | kAccessError;
  if (setup_.cycle_error) return kDone | kCycleError;
  if (error_cycles_left_ > 0) {
    --error_cycles_left_;
    return kDone | kCycleError;
  }
  const std::uint64_t end = std::uint64_t{cycle.address} + cycle.bytes;
  // Data cycles stay within one 4 KB page of the part and within the image.
  std::vector<std::uint8_t>& flash = image();
  const bool in_image = end <= flash.size() && (cycle.address >> 12) == ((end - 1) >> 12);
  std::uint8_t data[kDataBytes] = {};
  switch (cycle.type) {
    case kRead:
      if (!in_image) return kDone | kCycleError;
      if (ReadProtected(cycle.address, cycle.bytes)) return kDone | kAccessError;
      std::memcpy(data, flash.data() + cycle.address, cycle.bytes);
      break;
    case kWrite:
      if (!in_image || setup_.lock_down) return kDone | (in_image ? kAccessError : kCycleError);
      for (std::uint32_t i = 0; i < cycle.bytes; ++i) {
        data[i] = static_cast<std::uint8_t>(registers_.Value(kData + (i & ~3u)) >> (8 * (i & 3)));
        flash[cycle.address + i] &= data[i];  // programming only clears bits
      }
      return kDone;
    case kErase:
      return Erase(cycle.address);
    case kReadId: {
      if (cycle.address >= setup_.jedec_ids.size()) return kDone | kCycleError;
      const std::uint32_t id = setup_.jedec_ids[cycle.address];
      data[0] = static_cast<std::uint8_t>(id >> 16);
      data[1] = static_cast<std::uint8_t>(id >> 8);
      data[2] = static_cast<std::uint8_t>(id);
      break;
    }
    case kReadStatus:
      data[0] = setup_.part_status;
      break;
    default:
      return kDone | kCycleError;
  }
  for (std::uint32_t i = 0; i < kDataBytes / 4; ++i) {
    registers_.Set(kData + 4 * i, std::uint32_t{data[4 * i]} | std::uint32_t{data[4 * i + 1]} << 8 |
                                      std::uint32_t{data[4 * i + 2]} << 16 | std::uint32_t{data[4 * i + 3]} << 24);
  }
  return kDone;
}

std::uint32_t ChipsetSpiController::Erase(std::uint32_t address) {
  const std::uint32_t size = kEraseBlockBytes[setup_.erase_block.value_or(1) & 3];
  const std::uint32_t block = address & ~(size - 1);
  std::vector<std::uint8_t>& flash = image();
  if (std::uint64_t{block} + size > flash.size()) return kDone | kCycleError;
  if (setup_.lock_down) return kDone | kAccessError;
  if (setup_.failing_erase_address && (*setup_.failing_erase_address & ~(size - 1)) == block) {
    return kDone | kCycleError;
  }
  std::fill_n(flash.begin() + block, size, std::uint8_t{0xFF});
  return kDone;
}

}  // namespace sim
