// The protocol engine's QP and SRQ commands. A QP create reads the QP's
// host context from the address in quadword 16 (a modify reads it again)
// and keeps it decoded with the QP; flush, upload, suspend and resume act
// on a QP that exists. Create, modify, destroy and flush name the QP in the
// header's low 32 bits, upload, suspend and resume in its bits 0-17.
#include <algorithm>

#include "sim/devices/lan40g/lan40g_pe.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint32_t kHeader = 24;
constexpr std::uint64_t kLowWord = 0xFFFFFFFF;
constexpr std::uint64_t kShortQpId = 0x3FFFF;
constexpr int kQpTypeShift = 48;
constexpr std::uint64_t kQpTypeMask = 0x3;
constexpr int kStateShift = 60;
constexpr std::uint64_t kStateMask = 0x7;
constexpr std::uint64_t kFlushA = std::uint64_t{1} << 61;
constexpr std::uint64_t kFlushB = std::uint64_t{1} << 62;
constexpr std::uint64_t kResumeValueMask = 0xFFFF;
constexpr std::uint64_t kSrqVirtualMap = std::uint64_t{1} << 47;
constexpr std::uint64_t kSrqFlag61 = std::uint64_t{1} << 61;
constexpr std::uint64_t kSrqLimitMask = 0xFFF;
constexpr int kSrqLimitShift = 32;

std::uint64_t Field(std::uint64_t value, int shift, std::uint64_t mask) { return value >> shift & mask; }

}  // namespace

Lan40gPe::Result Lan40gPe::ReadQpContext(std::uint64_t address, Lan40gPeQp& qp) {
  if (!memory_.Read(address, qp.context_bytes.data(), qp.context_bytes.size())) return {.major = kPeErrorMemory};
  qp.context_address = address;
  qp.context = DecodeLan40gQpContext(qp.context_bytes);
  return {};
}

Lan40gPe::Result Lan40gPe::CreateQp(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto id = static_cast<std::uint32_t>(header & kLowWord);
  if (id == 0 || id >= kPeQpIds) return {.major = kPeErrorRing};
  if (qps_.contains(id)) return {.major = kPeErrorRecord};
  Lan40gPeQp qp;
  qp.shadow = entry.qword(40);
  qp.header = header;
  qp.type = static_cast<std::uint32_t>(Field(header, kQpTypeShift, kQpTypeMask));
  if (const Result read = ReadQpContext(entry.qword(16), qp); read.error()) return read;
  PlaceQpRings(id, qp);
  qps_.emplace(id, qp);
  return {};
}

Lan40gPe::Result Lan40gPe::ModifyQp(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto found = qps_.find(static_cast<std::uint32_t>(header & kLowWord));
  if (found == qps_.end()) return {.major = kPeErrorRecord};
  // Nothing changes unless the context can be read.
  Lan40gPeQp qp = found->second;
  if (const Result read = ReadQpContext(entry.qword(16), qp); read.error()) return read;
  qp.shadow = entry.qword(40);
  qp.state = static_cast<std::uint32_t>(Field(header, kStateShift, kStateMask));
  qp.modify_header = header;
  qp.modify_value = entry.qword(8);
  ++qp.modifies;
  found->second = qp;
  PlaceQpRings(found->first, qp);
  // A QP brought to a new state looks at its send ring: what the control
  // path put there before (its first WQE) runs without a doorbell.
  qp_rings_.at(found->first)->sq.Wake();
  return {};
}

Lan40gPe::Result Lan40gPe::DestroyQp(const WorkEntry& entry) {
  const auto id = static_cast<std::uint32_t>(entry.qword(kHeader) & kLowWord);
  if (qps_.erase(id) == 0) return {.major = kPeErrorRecord};
  qp_rings_.erase(id);
  return {};
}

Lan40gPe::Result Lan40gPe::FlushQp(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto found = qps_.find(static_cast<std::uint32_t>(header & kLowWord));
  if (found == qps_.end()) return {.major = kPeErrorRecord};
  Lan40gPeQp& qp = found->second;
  qp.flushed_a = qp.flushed_a || (header & kFlushA) != 0;
  qp.flushed_b = qp.flushed_b || (header & kFlushB) != 0;
  qp.flush_event = entry.qword(8);
  qp.flush_codes = entry.qword(16);
  ++qp.flushes;
  return {};
}

// The context goes back, as the engine holds it, to quadword 16's address.
Lan40gPe::Result Lan40gPe::UploadContext(const WorkEntry& entry) {
  const auto found = qps_.find(static_cast<std::uint32_t>(entry.qword(kHeader) & kShortQpId));
  if (found == qps_.end()) return {.major = kPeErrorRecord};
  Lan40gPeQp& qp = found->second;
  if (!memory_.Write(entry.qword(16), qp.context_bytes.data(), qp.context_bytes.size())) {
    return {.major = kPeErrorMemory};
  }
  ++qp.uploads;
  return {};
}

Lan40gPe::Result Lan40gPe::SuspendQp(const WorkEntry& entry, bool suspend) {
  const auto found = qps_.find(static_cast<std::uint32_t>(entry.qword(kHeader) & kShortQpId));
  if (found == qps_.end()) return {.major = kPeErrorRecord};
  found->second.suspended = suspend;
  if (!suspend) found->second.resume_value = static_cast<std::uint32_t>(entry.qword(16) & kResumeValueMask);
  return {};
}

Lan40gPe::Result Lan40gPe::CreateSrq(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto id = static_cast<std::uint32_t>(header & kLowWord);
  if (srqs_.contains(id)) return {.major = kPeErrorRecord};
  const std::uint64_t sizes = entry.qword(0);
  Lan40gPeSrq srq{.size_encoding = static_cast<std::uint32_t>(Field(sizes, 0, 0xF)),
                  .wqe_shift = static_cast<std::uint32_t>(Field(sizes, 4, 0x7)),
                  .limit = static_cast<std::uint32_t>(Field(sizes, kSrqLimitShift, kSrqLimitMask)),
                  .s2 = entry.qword(8),
                  .pd = static_cast<std::uint32_t>(Field(entry.qword(16), 16, 0x7FFF)),
                  .ring = entry.qword(32),
                  .s1 = entry.qword(40),
                  .first_pble = entry.qword(48),
                  .s3 = entry.qword(56),
                  .header = header};
  if (srq.ring == 0 && (header & kSrqVirtualMap) == 0) return {.major = kPeErrorRing};
  PlaceSrqRing(id, srq);
  srqs_.emplace(id, srq);
  return {};
}

Lan40gPe::Result Lan40gPe::ModifySrq(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto found = srqs_.find(static_cast<std::uint32_t>(header & kLowWord));
  if (found == srqs_.end()) return {.major = kPeErrorRecord};
  Lan40gPeSrq& srq = found->second;
  srq.limit = static_cast<std::uint32_t>(Field(entry.qword(0), kSrqLimitShift, kSrqLimitMask));
  srq.header = (srq.header & ~kSrqFlag61) | (header & kSrqFlag61);
  return {};
}

Lan40gPe::Result Lan40gPe::DestroySrq(const WorkEntry& entry) {
  const auto id = static_cast<std::uint32_t>(entry.qword(kHeader) & kLowWord);
  if (srqs_.erase(id) == 0) return {.major = kPeErrorRecord};
  srq_rings_.erase(id);
  return {};
}

}  // namespace sim
