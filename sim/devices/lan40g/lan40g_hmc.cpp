// The host memory cache as the hardware reads it: the limit and object
// registers, the segment table software programs through the SD
// registers, the objects found there and the queue contexts they hold.
#include <algorithm>
#include <array>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint32_t kSizeCodeMask = 0xF;

void AddSdRows(std::vector<Register>& rows, const HmcSdRegisters& set) {
  AddLan40gRow(rows, "HMC_SD_COMMAND", set.command);
  AddLan40gRow(rows, "HMC_SD_DATA_LOW", set.data_low);
  AddLan40gRow(rows, "HMC_SD_DATA_HIGH", set.data_high);
  AddLan40gRow(rows, "HMC_PD_INVALIDATE", set.pd_invalidate);
}

std::uint32_t SizeRegisterOf(std::uint32_t type) {
  constexpr std::array<std::uint32_t, kHmcObjectTypes> kSizes = {kHmcTxSize, kHmcRxSize, kHmcFcoeContextSize,
                                                                 kHmcFcoeFilterSize};
  return kSizes[type - 1];
}

}  // namespace

void AddLan40gHmcRows(std::vector<Register>& rows) {
  AddLan40gReadOnlyRow(rows, "HMC_QUEUE_MAX", kHmcQueueMax);
  AddLan40gReadOnlyRow(rows, "HMC_TX_SIZE", kHmcTxSize);
  AddLan40gReadOnlyRow(rows, "HMC_RX_SIZE", kHmcRxSize);
  AddLan40gReadOnlyRow(rows, "HMC_FCOE_CONTEXT_MAX", kHmcFcoeContextMax);
  AddLan40gReadOnlyRow(rows, "HMC_FCOE_CONTEXT_SIZE", kHmcFcoeContextSize);
  AddLan40gReadOnlyRow(rows, "HMC_FCOE_FILTER_SIZE", kHmcFcoeFilterSize);
  for (std::uint32_t type = 1; type <= kHmcObjectTypes; ++type) {
    for (std::uint32_t fn = 0; fn < kHmcFunctions; ++fn) {
      AddLan40gRow(rows, "HMC_OBJECT_BASE", HmcObjectBase(type, fn));
      AddLan40gRow(rows, "HMC_OBJECT_COUNT", HmcObjectCount(type, fn));
    }
  }
  AddSdRows(rows, kPfSdRegisters);
  for (std::uint32_t fn = 0; fn < kHmcFunctions; ++fn) AddSdRows(rows, HmcSdRegistersOf(fn));
  AddLan40gReadOnlyRow(rows, "PORT_NUMBER", kPortNumber);
}

void Lan40g::AddHmc() {
  // The PF's set and the function's own per-function set program the
  // function's table; the other functions' sets are no table of this model.
  const auto hook = [this](std::optional<std::uint32_t> fn, const HmcSdRegisters& set) {
    registers.OnWrite(set.command, [this, fn, set](RegisterFile&, std::uint32_t, std::uint64_t written) {
      if (!fn || *fn == hmc_function()) SdWritten(set, static_cast<std::uint32_t>(written));
    });
  };
  hook(std::nullopt, kPfSdRegisters);
  for (std::uint32_t fn = 0; fn < kHmcFunctions; ++fn) hook(fn, HmcSdRegistersOf(fn));
}

void Lan40g::ApplyHmc() {
  registers.Set(kHmcQueueMax, hmc.queue_max);
  registers.Set(kHmcFcoeContextMax, hmc.fcoe_context_max);
  registers.Set(kHmcTxSize, hmc.tx_size_code & kSizeCodeMask);
  registers.Set(kHmcRxSize, hmc.rx_size_code & kSizeCodeMask);
  registers.Set(kHmcFcoeContextSize, hmc.fcoe_context_size_code & kSizeCodeMask);
  registers.Set(kHmcFcoeFilterSize, hmc.fcoe_filter_size_code & kSizeCodeMask);
  registers.Set(kPortNumber, location & kPortMask);
}

void Lan40g::SdWritten(const HmcSdRegisters& set, std::uint32_t command) {
  if ((command & kSdWrite) == 0) return;
  const std::uint64_t entry = registers.Value(set.data_high) << 32 | registers.Value(set.data_low);
  state_->segments[command & kSdIndexMask] = entry;
  if (state_->pe) state_->pe->SegmentWritten(command, entry);
}

std::optional<std::uint64_t> Lan40g::HmcSegment(std::uint32_t index) const {
  const auto found = state_->segments.find(index);
  if (found == state_->segments.end()) return std::nullopt;
  return found->second;
}

std::optional<std::uint64_t> Lan40g::HmcObject(std::uint32_t type, std::uint32_t index) const {
  if (type < 1 || type > kHmcObjectTypes) return std::nullopt;
  const std::uint32_t fn = hmc_function();
  if (index >= registers.Value(HmcObjectCount(type, fn))) return std::nullopt;
  const std::uint64_t size = std::uint64_t{1} << (registers.Value(SizeRegisterOf(type)) & kSizeCodeMask);
  return CacheAddress(registers.Value(HmcObjectBase(type, fn)) * kHmcBaseUnit + size * index);
}

std::optional<std::uint64_t> Lan40g::PeObject(std::uint32_t object, std::uint32_t index) const {
  if (!state_->pe || !state_->pe->commit() || object >= kPeObjects) return std::nullopt;
  const Lan40gPeCommit& commit = *state_->pe->commit();
  if (index >= commit.counts[object]) return std::nullopt;
  return CacheAddress(commit.bases[object] + commit.sizes[object] * index);
}

// The bus address behind an offset of the function's cache: its segment
// valid and backing the offset's page, directly or through a valid page
// descriptor in memory someone holds.
std::optional<std::uint64_t> Lan40g::CacheAddress(std::uint64_t offset) const {
  const auto segment = state_->segments.find(static_cast<std::uint32_t>(offset / kSegmentBytes));
  if (segment == state_->segments.end() || (segment->second & kSdValid) == 0) return std::nullopt;
  const std::uint64_t entry = segment->second;
  const std::uint64_t within = offset % kSegmentBytes;
  // The segment's backing ends with its last page.
  if (within / kHmcPageBytes >= ((entry >> kSdPagesShift) & kSdPagesMask)) return std::nullopt;
  if ((entry & kSdDirect) != 0) return (entry & kSdAddressMask) + within;
  PhysicalMemory* memory = state_->function != nullptr ? state_->function->bus_memory : nullptr;
  if (memory == nullptr) return std::nullopt;
  const std::uint64_t pd_at = (entry & kSdAddressMask) + 8 * (within / kHmcPageBytes);
  const std::uint8_t* bytes = memory->PlainBytes(pd_at, 8);
  if (bytes == nullptr) return std::nullopt;
  std::uint64_t pd = 0;
  for (int i = 7; i >= 0; --i) pd = pd << 8 | bytes[i];
  if ((pd & kPdValid) == 0) return std::nullopt;
  return (pd & kSdAddressMask) + within % kHmcPageBytes;
}

namespace {

// The context's bytes where the hardware finds them, or false.
template <std::size_t N>
bool ReadContext(PciFunction* function, std::optional<std::uint64_t> at, std::array<std::uint8_t, N>& context) {
  if (!at || function == nullptr || function->bus_memory == nullptr) return false;
  const std::uint8_t* bytes = function->bus_memory->PlainBytes(*at, N);
  if (bytes == nullptr) return false;
  std::copy_n(bytes, N, context.begin());
  return true;
}

}  // namespace

std::optional<Lan40gTransmitContext> Lan40g::TransmitContext(std::uint32_t queue) const {
  std::array<std::uint8_t, kTxContextBytes> context;
  if (!ReadContext(state_->function, HmcObject(kHmcTxQueue, queue), context)) return std::nullopt;
  const auto field = [&context](std::size_t row) { return Lan40gContextBits(context, kLan40gTxContextFields[row]); };
  return Lan40gTransmitContext{.base = field(2) * 128,
                               .length = static_cast<std::uint32_t>(field(10)),
                               .head = static_cast<std::uint32_t>(field(0)),
                               .head_writeback = field(9) != 0,
                               .head_address = field(14),
                               .time_sync = field(4) != 0,
                               .ready_list = static_cast<std::uint16_t>(field(16))};
}

std::optional<Lan40gReceiveContext> Lan40g::ReceiveContext(std::uint32_t queue) const {
  std::array<std::uint8_t, kRxContextBytes> context;
  if (!ReadContext(state_->function, HmcObject(kHmcRxQueue, queue), context)) return std::nullopt;
  const auto field = [&context](std::size_t row) { return Lan40gContextBits(context, kLan40gRxContextFields[row]); };
  return Lan40gReceiveContext{.base = field(2) * 128,
                              .length = static_cast<std::uint32_t>(field(3)),
                              .head = static_cast<std::uint32_t>(field(0)),
                              .buffer_bytes = static_cast<std::uint32_t>(field(4)) * 128,
                              .descriptor_32 = field(7) != 0,
                              .crc_strip = field(8) != 0,
                              .max_frame = static_cast<std::uint32_t>(field(14))};
}

}  // namespace sim
