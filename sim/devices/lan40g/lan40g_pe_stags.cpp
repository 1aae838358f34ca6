// The protocol engine's steering tags, by index (quadword 16 bits 8-31): an
// allocate makes a region (header bit 43) or a window with its PD, a
// register gives an allocated region its key, rights, address and length
// (a shared one those of a registered parent), a deallocate of the owning
// PD frees it. A tag that is not there fails with the record code; one in
// the wrong state or of another PD with the state code.
#include "sim/devices/lan40g/lan40g_pe.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint64_t kVirtualBased = std::uint64_t{1} << 59;  // tagged offsets are addresses

constexpr std::uint32_t kHeader = 24;
constexpr std::uint64_t kRegion = std::uint64_t{1} << 43;
constexpr std::uint64_t kRemote = std::uint64_t{1} << 53;
constexpr int kRightsShift = 48;
constexpr std::uint64_t kRightsMask = 0x1F;
constexpr int kPdShift = 48;
constexpr std::uint64_t kPdMask = 0x7FFF;
constexpr std::uint64_t kAllocatedLengthMask = 0x1FFFFFFFFFFF;  // 45 bits
constexpr std::uint64_t kLengthMask = 0xFFFFFFFF;
constexpr std::uint64_t kIndexMask = 0xFFFFFF;
constexpr std::uint64_t kKeyMask = 0xFF;

std::uint64_t Field(std::uint64_t value, int shift, std::uint64_t mask) { return value >> shift & mask; }
std::uint32_t Index(const WorkEntry& entry) {
  return static_cast<std::uint32_t>(Field(entry.qword(16), 8, kIndexMask));
}
std::uint32_t Pd(const WorkEntry& entry) {
  return static_cast<std::uint32_t>(Field(entry.qword(8), kPdShift, kPdMask));
}

}  // namespace

Lan40gPe::Result Lan40gPe::AllocateStag(const WorkEntry& entry) {
  const std::uint32_t index = Index(entry);
  if (stags_.contains(index)) return {.major = kPeErrorRecord};
  const std::uint64_t header = entry.qword(kHeader);
  Lan40gPeStag stag;
  stag.window = (header & kRegion) == 0;
  stag.pd = Pd(entry);
  stag.header = header;
  if (!stag.window) stag.length = entry.qword(8) & kAllocatedLengthMask;
  stags_.emplace(index, stag);
  return {};
}

// A region allocated and not yet registered, of the command's PD.
Lan40gPe::Result Lan40gPe::RegisterMr(const WorkEntry& entry) {
  const auto found = stags_.find(Index(entry));
  if (found == stags_.end()) return {.major = kPeErrorRecord};
  Lan40gPeStag& stag = found->second;
  if (stag.window || stag.registered || stag.pd != Pd(entry)) return {.major = kPeErrorState};
  const std::uint64_t header = entry.qword(kHeader);
  stag.registered = true;
  stag.key = static_cast<std::uint32_t>(entry.qword(16) & kKeyMask);
  stag.rights = static_cast<std::uint32_t>(Field(header, kRightsShift, kRightsMask));
  stag.remote = (header & kRemote) != 0;
  stag.address = entry.qword(0);
  stag.length = entry.qword(8) & kLengthMask;
  stag.physical = entry.qword(32);
  stag.header = header;
  stag.virtual_based = (header & kVirtualBased) != 0;
  return {};
}

// The new index (allocated as a region of the command's PD) shares the
// memory of the registered region in quadword 16 bits 32-55.
Lan40gPe::Result Lan40gPe::RegisterSharedMr(const WorkEntry& entry) {
  const auto found = stags_.find(Index(entry));
  const auto parent_index = static_cast<std::uint32_t>(Field(entry.qword(16), 32, kIndexMask));
  const auto parent = stags_.find(parent_index);
  if (found == stags_.end() || parent == stags_.end()) return {.major = kPeErrorRecord};
  Lan40gPeStag& stag = found->second;
  if (stag.window || stag.registered || stag.pd != Pd(entry) || parent->second.window || !parent->second.registered) {
    return {.major = kPeErrorState};
  }
  const std::uint64_t header = entry.qword(kHeader);
  stag.registered = true;
  stag.key = static_cast<std::uint32_t>(entry.qword(16) & kKeyMask);
  stag.rights = static_cast<std::uint32_t>(Field(header, kRightsShift, kRightsMask));
  stag.remote = (header & kRemote) != 0;
  stag.address = entry.qword(0);
  stag.length = parent->second.length;
  stag.physical = parent->second.physical;
  stag.parent = parent_index;
  stag.header = header;
  stag.virtual_based = (header & kVirtualBased) != 0;
  return {};
}

Lan40gPe::Result Lan40gPe::QueryStag(const WorkEntry& entry) {
  if (!stags_.contains(Index(entry))) return {.major = kPeErrorRecord};
  return {};
}

Lan40gPe::Result Lan40gPe::DeallocateStag(const WorkEntry& entry) {
  const auto found = stags_.find(Index(entry));
  if (found == stags_.end()) return {.major = kPeErrorRecord};
  if (found->second.pd != Pd(entry)) return {.major = kPeErrorState};
  stags_.erase(found);
  return {};
}

}  // namespace sim
