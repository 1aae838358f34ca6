// The protocol engine's data path. A QP's send ring (32-byte quanta, the
// context's quadword 8 and SQ size code: 4 << code quanta) wakes at the WQE
// or push doorbell with the QP's id; the engine walks it by valid bit
// (header bit 63, 1 on the first pass), a WQE taking 1, 2 or 4 quanta by
// its inline length or additional-fragment count, and writes its position
// to the QP's shadow (quadword 0, low word) as it goes. Receives come from
// the QP's own ring (the context's quadword 16, WQEs of 32 << shift bytes,
// (4 << RQ size code) quanta in all) or, for a QP with no receive ring, from
// the first SRQ of its PD, WQE by WQE in ring order.
//
// A send goes to the QP whose type-1 quad-hash entry has the sender's
// ports swapped (its local port the sender's remote one and back) and holds
// the sender's remote address; the data moves from the sender's fragments
// into the receive WQE's. STags are looked up by index (bits 8-31) and key
// (bits 0-7), or, failing that, by the whole value as an index with key 0
// (the form a caller that hands an index as its tag uses); they must be
// registered (or a bound window), of the QP's PD, hold the range and, for
// remote access, grant the right (bit 2 read, bit 3 write). Local access is
// not checked against the local rights.
//
// Completions: send CQEs go to the context's H1 CQ, receives to H2; the
// completion context is the context's quadword 168 (an SRQ receive's, the
// address of the SRQ WQE's software copy, its quadword 16). An armed CQ
// posts one CEQ entry at its next CQE.
#include <algorithm>
#include <array>

#include "sim/devices/lan40g/lan40g_pe.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint32_t kHeader = 24;
constexpr std::uint32_t kQuantum = 32;
constexpr QueueEntryLayout kQuantumLayout{.bytes = kQuantum, .valid_offset = kHeader, .valid_bit = 63};
constexpr OpcodeField kSendOpcode{.offset = kHeader, .shift = 32, .mask = 0x3F};
constexpr std::uint32_t kMostQuanta = 4;
constexpr std::uint64_t kStagMask = 0xFFFFFFFF;
constexpr int kFragmentsShift = 38;
constexpr std::uint64_t kFragmentsMask = 0x7;
constexpr int kInlineLengthShift = 48;
constexpr std::uint64_t kInlineLengthMask = 0x7F;
constexpr std::uint64_t kInline = std::uint64_t{1} << 57;
constexpr std::uint64_t kLsmm = std::uint64_t{3} << 58;
constexpr std::uint64_t kSignaled = std::uint64_t{1} << 62;
constexpr int kRightsShift = 48;
constexpr std::uint64_t kRightsMask = 0x1F;
constexpr std::uint64_t kBindVirtual = std::uint64_t{1} << 53;
constexpr int kChunkShift = 44;
constexpr std::uint64_t kChunkMask = 0x3;
constexpr std::uint32_t kRemoteRead = 1u << 2;
constexpr std::uint32_t kRemoteWrite = 1u << 3;
constexpr std::uint64_t kPhysicalMask = 0xFFFFFFFFFFFF;  // a fast register's address word: bits 0-47
// CQE quadword 3.
constexpr int kCqeIndexShift = 32;
constexpr std::uint64_t kCqeIndexMask = 0x3FFF;
constexpr std::uint64_t kCqeSrq = std::uint64_t{1} << 52;
constexpr std::uint64_t kCqeInvalidated = std::uint64_t{1} << 53;
constexpr std::uint64_t kCqeError = std::uint64_t{1} << 55;
constexpr int kCqeOpcodeShift = 56;
constexpr std::uint64_t kCqeSend = std::uint64_t{1} << 62;
// Context fields the data path reads: the ports (quadword 24), the remote
// IPv4 address (quadword 32 low word), the PD (56 bits 48-62; a datagram
// QP's 64 bits 48-62), the CQs (136: send 0-15, receive 32-47).
constexpr std::uint32_t kDatagramPd = 64;
constexpr std::uint64_t kPdMask = 0x7FFF;
constexpr std::uint32_t kDatagramQp = 2;
constexpr std::uint32_t kMostFragments = 8;
constexpr std::uint32_t kInlineFirst = 16;  // inline bytes 0-15 in WQE bytes 0-15, the rest from byte 32

std::uint64_t Field(std::uint64_t value, int shift, std::uint64_t mask) { return value >> shift & mask; }

// Quanta a send WQE takes, told from its first quantum.
std::uint32_t SendQuanta(const WorkEntry& first) {
  const std::uint64_t header = first.qword(kHeader);
  if ((header & kInline) != 0) {
    const std::uint64_t length = Field(header, kInlineLengthShift, kInlineLengthMask);
    return length <= 16 ? 1 : length <= 48 ? 2 : kMostQuanta;
  }
  switch (first.opcode) {
    case kWqeRdmaWrite:
    case kWqeSend:
    case kWqeSendInvalidate:
    case kWqeSendSolicited:
    case kWqeSendSolicitedInvalidate: {
      const std::uint64_t more = Field(header, kFragmentsShift, kFragmentsMask);
      return more == 0 ? 1 : more <= 2 ? 2 : kMostQuanta;
    }
    default:
      return 1;
  }
}

// A fragment as a WQE holds it: 0 at bytes 0-15, i at 32 + 16 (i - 1).
struct Fragment {
  std::uint64_t offset;
  std::uint64_t length;
  std::uint32_t tag;
};
Fragment FragmentAt(const WorkEntry& entry, std::uint32_t index) {
  const std::uint32_t at = index == 0 ? 0 : kQuantum + 16 * (index - 1);
  const std::uint64_t second = entry.qword(at + 8);
  return {entry.qword(at), second & kStagMask, static_cast<std::uint32_t>(second >> 32)};
}
std::uint32_t FragmentCount(const WorkEntry& entry) {
  const auto count = static_cast<std::uint32_t>(Field(entry.qword(kHeader), kFragmentsShift, kFragmentsMask)) + 1;
  // Only the fragments the entry's bytes hold.
  const std::uint32_t room = entry.bytes.size() <= kQuantum ? 1 : 1 + (entry.bytes.size() - kQuantum) / 16;
  return std::min(count, room);
}

// A WQE's inline bytes, gathered into `out`.
std::span<const std::uint8_t> InlineBytes(const WorkEntry& entry, std::array<std::uint8_t, 112>& out) {
  const auto length = static_cast<std::size_t>(
      std::min<std::uint64_t>(Field(entry.qword(kHeader), kInlineLengthShift, kInlineLengthMask), out.size()));
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t at = i < kInlineFirst ? i : i + kInlineFirst;
    out[i] = at < entry.bytes.size() ? entry.bytes[at] : 0;
  }
  return {out.data(), length};
}

std::uint32_t QpPd(const Lan40gPeQp& qp) {
  if (qp.type == kDatagramQp)
    return static_cast<std::uint32_t>(Field(EntryQword(qp.context_bytes, kDatagramPd), 48, kPdMask));
  return static_cast<std::uint32_t>(qp.context.w[2]);
}

}  // namespace

Lan40gPe::QpRings::QpRings(QueueMemory& memory) : sq(memory, kSendOpcode), rq(memory, OpcodeField{}) {}

void Lan40gPe::PlaceQpRings(std::uint32_t id, const Lan40gPeQp& qp) {
  auto& slot = qp_rings_[id];
  const Lan40gQpContext& context = qp.context;
  const QueueRing sq{.base = context.sq_address, .count = 4u << context.sq_size_encoding};
  const auto shift = static_cast<std::uint32_t>(context.rq_wqe_shift);
  const QueueRing rq{.base = context.rq_address, .count = std::max(1u, (4u << context.rq_size_encoding) >> shift)};
  if (slot && slot->sq.placed() && slot->sq.ring().base == sq.base && slot->sq.ring().count == sq.count &&
      slot->rq.ring().base == rq.base) {
    slot->sq.position_writeback = qp.shadow;  // a modify keeps the walk where it is
    return;
  }
  slot = std::make_unique<QpRings>(memory_);
  WorkQueue& ring = slot->sq;
  ring.Place(sq, kQuantumLayout);
  ring.position_writeback = qp.shadow;
  ring.span = SendQuanta;
  for (std::uint32_t opcode = 0; opcode <= kWqeNop; ++opcode) {
    ring.Handle(opcode, [this, id](const WorkEntry& entry) { RunWqe(id, entry); });
  }
  ring.unknown = [this, id](const WorkEntry& entry) { RunWqe(id, entry); };
  if (rq.base != 0) slot->rq.Place(rq, {.bytes = kQuantum << shift, .valid_offset = kHeader, .valid_bit = 63});
}

void Lan40gPe::PlaceSrqRing(std::uint32_t id, const Lan40gPeSrq& srq) {
  auto ring = std::make_unique<WorkQueue>(memory_, OpcodeField{});
  ring->Place({.base = srq.ring, .count = 4u << srq.size_encoding},
              {.bytes = kQuantum << std::min(srq.wqe_shift, 2u), .valid_offset = kHeader, .valid_bit = 63});
  srq_rings_[id] = std::move(ring);
}

void Lan40gPe::WakeQp(std::uint32_t id) {
  const auto found = qp_rings_.find(id);
  if (found == qp_rings_.end() || !qps_.contains(id)) {
    ++memory_.counters.ring_faults;
    return;
  }
  found->second->sq.Wake();
  // A doorbell is also the engine's chance to look at the rings software
  // filled while it lagged (their doorbell not rung): it walks them too.
  for (const auto& [other, rings] : qp_rings_) {
    if (other != id) rings->sq.Wake();
  }
}

void Lan40gPe::PushRung(std::uint32_t qp) {
  Lan40gPePush push{.qp = qp};
  for (std::uint32_t i = 0; i < push.area.size(); ++i) {
    push.area[i] = registers_.Value(kPushArea + 8 * i) | registers_.Value(kPushArea + 8 * i + 4) << 32;
  }
  pushes.push_back(push);
  WakeQp(qp);
}

void Lan40gPe::RunWqe(std::uint32_t id, const WorkEntry& entry) {
  const auto found = qps_.find(id);
  if (found == qps_.end()) return;
  Lan40gPeQp& qp = found->second;
  ++qp.executed;
  Outcome outcome;
  const auto injected = faults.wqe_errors.find(entry.opcode);
  if (injected != faults.wqe_errors.end()) {
    outcome.major = static_cast<std::uint16_t>(injected->second >> 16 & 0xFF);
    outcome.minor = static_cast<std::uint16_t>(injected->second & 0xFF);
    if (!outcome.error()) outcome.major = kWqeErrorOpcode;
  } else {
    outcome = RunWqeBody(qp, id, entry);
  }
  work.push_back({.qp = id,
                  .slot = entry.slot,
                  .opcode = entry.opcode,
                  .quanta = entry.slots,
                  .bytes = outcome.bytes,
                  .major = outcome.major,
                  .minor = outcome.minor});
  if ((entry.qword(kHeader) & kSignaled) == 0 && !outcome.error()) return;
  std::array<std::uint8_t, kQuantum> cqe{};
  SetEntryQword(cqe, 0, outcome.bytes & kStagMask);
  SetEntryQword(cqe, 8, qp.context.context_value);
  SetEntryQword(cqe, kHeader,
                std::uint64_t{outcome.minor & 0xFFu} | std::uint64_t{outcome.major & 0xFFu} << 16 |
                    (std::uint64_t{entry.slot} & kCqeIndexMask) << kCqeIndexShift | (outcome.error() ? kCqeError : 0) |
                    std::uint64_t{entry.opcode & 0x3Fu} << kCqeOpcodeShift | kCqeSend);
  Complete(static_cast<std::uint32_t>(qp.context.h[1]), cqe);
}

Lan40gPe::Outcome Lan40gPe::RunWqeBody(Lan40gPeQp& qp, std::uint32_t id, const WorkEntry& entry) {
  switch (entry.opcode) {
    case kWqeRdmaWrite:
      if ((entry.qword(kHeader) & ~kSignaled & ~(std::uint64_t{1} << 63)) == 0 && entry.qword(0) == 0 &&
          entry.qword(8) == 0 && entry.qword(16) == 0) {
        return {};  // an RTR message: nothing to move
      }
      return RdmaWrite(qp, entry);
    case kWqeRdmaRead:
    case kWqeRdmaReadInvalidate:
      if (entry.opcode == kWqeRdmaRead && entry.qword(0) == 0 && entry.qword(8) == 0 && entry.qword(16) == 0) return {};
      return RdmaRead(qp, entry);
    case kWqeSend:
    case kWqeSendInvalidate:
    case kWqeSendSolicited:
    case kWqeSendSolicitedInvalidate:
      if ((entry.qword(kHeader) & kLsmm) == kLsmm) {
        // A connection's last streaming-mode message: its buffer is the
        // peer's to read at set-up; nothing lands in a receive WQE.
        return {.bytes = entry.qword(8) & kStagMask};
      }
      return Send(qp, id, entry);
    case kWqeBind:
      return Bind(qp, entry);
    case kWqeFastRegister:
      return FastRegister(qp, entry);
    case kWqeLocalInvalidate:
      return Invalidate(QpPd(qp), static_cast<std::uint32_t>(entry.qword(8) >> 32));
    case kWqeNop:
      return {};
    default:
      return {.major = kWqeErrorOpcode, .minor = static_cast<std::uint16_t>(entry.opcode)};
  }
}

std::optional<std::uint32_t> Lan40gPe::StagIndex(std::uint32_t tag) const {
  const auto keyed = stags_.find(tag >> 8);
  if (keyed != stags_.end() && keyed->second.key == (tag & 0xFF)) return keyed->first;
  const auto bare = stags_.find(tag);
  if (bare != stags_.end() && bare->second.key == 0) return bare->first;
  return std::nullopt;
}

Lan40gPeStag* Lan40gPe::FindStag(std::uint32_t tag) {
  const std::optional<std::uint32_t> index = StagIndex(tag);
  return index ? &stags_.at(*index) : nullptr;
}

std::optional<std::uint64_t> Lan40gPe::Reach(std::uint32_t tag, std::uint32_t pd, std::uint64_t offset,
                                             std::uint64_t length, std::uint32_t right, Outcome& out) {
  const auto refuse = [&out](std::uint16_t why) -> std::optional<std::uint64_t> {
    out.major = kWqeErrorStag;
    out.minor = why;
    return std::nullopt;
  };
  const Lan40gPeStag* stag = FindStag(tag);
  if (stag == nullptr || !stag->registered || stag->invalidated) return refuse(kStagUnknown);
  if (stag->pd != pd) return refuse(kStagPd);
  if (right != 0 && (stag->rights & right) == 0) return refuse(kStagRights);
  if (!stag->window && Field(stag->header, kChunkShift, kChunkMask) != 0) return refuse(kStagPageList);
  if (stag->virtual_based) {
    if (offset < stag->address) return refuse(kStagBounds);
    offset -= stag->address;
  }
  if (offset > stag->length || length > stag->length - offset) return refuse(kStagBounds);
  return stag->physical + offset;
}

// The fragments of a WQE as segments of physical memory, each STag checked.
namespace {
struct Segments {
  std::array<DataSegment, kMostFragments> list{};
  std::uint32_t count = 0;
  std::span<const DataSegment> span() const { return {list.data(), count}; }
};
}  // namespace

// Where a send or an RDMA write takes its data: the WQE's inline bytes, or
// its fragments. Built in place: `data` points into `inline_bytes`.
struct Lan40gPe::Source {
  std::array<std::uint8_t, 112> inline_bytes;
  std::span<const std::uint8_t> data;
  Segments from;
  bool inline_data = false;
};

bool Lan40gPe::Gather(const WorkEntry& entry, std::uint32_t pd, Source& source, Outcome& out) {
  source.inline_data = (entry.qword(kHeader) & kInline) != 0;
  if (source.inline_data) {
    source.data = InlineBytes(entry, source.inline_bytes);
    out.bytes = source.data.size();
    return true;
  }
  for (std::uint32_t i = 0; i < FragmentCount(entry); ++i) {
    const Fragment fragment = FragmentAt(entry, i);
    if (fragment.length == 0) continue;
    const std::optional<std::uint64_t> at = Reach(fragment.tag, pd, fragment.offset, fragment.length, 0, out);
    if (!at) return false;
    source.from.list[source.from.count++] = {*at, fragment.length};
    out.bytes += fragment.length;
  }
  return true;
}

std::uint64_t Lan40gPe::Deliver(const Source& source, std::span<const DataSegment> to, bool* faulted) {
  return source.inline_data ? memory_.Scatter(source.data, to, faulted) : memory_.Move(source.from.span(), to, faulted);
}

Lan40gPe::Outcome Lan40gPe::Send(Lan40gPeQp& qp, std::uint32_t id, const WorkEntry& entry) {
  Outcome out;
  const std::uint32_t pd = QpPd(qp);
  Source source;
  if (!Gather(entry, pd, source, out)) return out;
  // A datagram leaves the adapter: no QP here takes it.
  if (qp.type == kDatagramQp) return out;
  // The peer and its next receive.
  const std::optional<std::uint32_t> peer_id = Peer(id, qp);
  if (!peer_id) return {.bytes = 0, .major = kWqeErrorNoReceive};
  Lan40gPeQp& peer = qps_.at(*peer_id);
  std::optional<WorkEntry> receive;
  std::optional<std::uint32_t> srq_id;
  std::uint32_t shift = static_cast<std::uint32_t>(peer.context.rq_wqe_shift);
  QpRings& rings = *qp_rings_.at(*peer_id);
  if (rings.rq.placed()) {
    receive = rings.rq.Take();
  } else {
    const std::uint32_t peer_pd = QpPd(peer);
    for (const auto& [srq, info] : srqs_) {
      if (info.pd != peer_pd) continue;
      srq_id = srq;
      shift = std::min(info.wqe_shift, 2u);
      const auto ring = srq_rings_.find(srq);
      if (ring != srq_rings_.end()) receive = ring->second->Take();
      break;
    }
  }
  if (!receive) return {.bytes = 0, .major = kWqeErrorNoReceive};
  ++peer.received;
  Outcome landed;
  Segments to;
  std::uint64_t room = 0;
  for (std::uint32_t i = 0; i < FragmentCount(*receive); ++i) {
    const Fragment fragment = FragmentAt(*receive, i);
    if (fragment.length == 0) continue;
    const std::optional<std::uint64_t> at =
        Reach(fragment.tag, QpPd(peer), fragment.offset, fragment.length, 0, landed);
    if (!at) break;
    to.list[to.count++] = {*at, fragment.length};
    room += fragment.length;
  }
  if (!landed.error() && room < out.bytes) landed = {.major = kWqeErrorLength};
  if (!landed.error()) {
    bool faulted = false;
    landed.bytes = Deliver(source, to.span(), &faulted);
    if (faulted) landed.major = kWqeErrorMemory;
  }
  const std::uint32_t receive_slot = receive->slot;  // `receive` points into the ring's buffer
  const std::uint64_t copy = receive->qword(16);
  std::optional<std::uint32_t> invalidated;
  if (!landed.error() && (entry.opcode == kWqeSendInvalidate || entry.opcode == kWqeSendSolicitedInvalidate)) {
    const auto tag = static_cast<std::uint32_t>(entry.qword(kHeader) & kStagMask);
    if (!Invalidate(QpPd(peer), tag).error()) invalidated = tag;
  }
  work.push_back({.qp = *peer_id,
                  .slot = receive_slot,
                  .opcode = entry.opcode,
                  .bytes = landed.bytes,
                  .major = landed.major,
                  .minor = landed.minor,
                  .receive = true,
                  .srq = srq_id});
  std::array<std::uint8_t, kQuantum> cqe{};
  SetEntryQword(cqe, 0, landed.bytes & kStagMask);
  SetEntryQword(cqe, 8, srq_id ? copy : peer.context.context_value);
  SetEntryQword(cqe, 16, invalidated.value_or(0));
  SetEntryQword(cqe, kHeader,
                std::uint64_t{landed.minor & 0xFFu} | std::uint64_t{landed.major & 0xFFu} << 16 |
                    ((std::uint64_t{receive_slot} << shift) & kCqeIndexMask) << kCqeIndexShift |
                    (srq_id ? kCqeSrq : 0) | (invalidated ? kCqeInvalidated : 0) | (landed.error() ? kCqeError : 0));
  Complete(static_cast<std::uint32_t>(peer.context.h[2]), cqe);
  if (landed.error()) out = {.bytes = 0, .major = landed.major, .minor = landed.minor};
  return out;
}

// The QP a send of `qp` reaches: the type-1 quad-hash entry with the ports
// swapped and the sender's remote address as one of its two addresses (on
// one adapter both ends' addresses are its own), naming another QP.
std::optional<std::uint32_t> Lan40gPe::Peer(std::uint32_t id, const Lan40gPeQp& qp) const {
  const std::uint64_t local_port = qp.context.u[0];
  const std::uint64_t remote_port = qp.context.u[1];
  const auto remote = static_cast<std::uint32_t>(qp.context.d[3]);
  for (const Lan40gPeQuadHash& entry : quad_hash_) {
    if (entry.type != 1 || entry.id == id || !qps_.contains(entry.id) || !qp_rings_.contains(entry.id)) continue;
    if (entry.port_a != remote_port || entry.port != local_port) continue;
    if (entry.address[0] != remote && entry.address1[0] != remote) continue;
    return entry.id;
  }
  return std::nullopt;
}

Lan40gPe::Outcome Lan40gPe::RdmaWrite(Lan40gPeQp& qp, const WorkEntry& entry) {
  Outcome out;
  const std::uint32_t pd = QpPd(qp);
  const std::uint64_t header = entry.qword(kHeader);
  Source source;
  if (!Gather(entry, pd, source, out)) return out;
  // The remote range is checked whole before anything moves.
  const std::optional<std::uint64_t> target =
      Reach(static_cast<std::uint32_t>(header & kStagMask), pd, entry.qword(16), out.bytes, kRemoteWrite, out);
  if (!target) return {.bytes = 0, .major = out.major, .minor = out.minor};
  const DataSegment to[] = {{*target, out.bytes}};
  bool faulted = false;
  out.bytes = Deliver(source, to, &faulted);
  if (faulted) out.major = kWqeErrorMemory;
  return out;
}

Lan40gPe::Outcome Lan40gPe::RdmaRead(Lan40gPeQp& qp, const WorkEntry& entry) {
  Outcome out;
  const std::uint32_t pd = QpPd(qp);
  const std::uint64_t header = entry.qword(kHeader);
  const Fragment local = FragmentAt(entry, 0);
  const std::optional<std::uint64_t> into = Reach(local.tag, pd, local.offset, local.length, 0, out);
  if (!into) return out;
  const std::optional<std::uint64_t> from =
      Reach(static_cast<std::uint32_t>(header & kStagMask), pd, entry.qword(16), local.length, kRemoteRead, out);
  if (!from) return out;
  const DataSegment source[] = {{*from, local.length}};
  const DataSegment target[] = {{*into, local.length}};
  bool faulted = false;
  out.bytes = memory_.Move(source, target, &faulted);
  if (faulted) return {.bytes = out.bytes, .major = kWqeErrorMemory};
  if (entry.opcode == kWqeRdmaReadInvalidate) (void)Invalidate(pd, local.tag);
  return out;
}

Lan40gPe::Outcome Lan40gPe::Invalidate(std::uint32_t pd, std::uint32_t tag) {
  Lan40gPeStag* stag = FindStag(tag);
  if (stag == nullptr || !stag->registered) return {.major = kWqeErrorStag, .minor = kStagUnknown};
  if (stag->pd != pd) return {.major = kWqeErrorStag, .minor = kStagPd};
  stag->invalidated = true;
  return {};
}

// A window (whichever of the two tags names one) bound over part of the
// region the other names: quadword 0 the length (its low 32 bits), 8 the
// tags, 16 the bind address, rights in header bits 48-52 (bit 53: the
// window's offsets are addresses).
Lan40gPe::Outcome Lan40gPe::Bind(Lan40gPeQp& qp, const WorkEntry& entry) {
  Outcome out;
  const std::uint32_t pd = QpPd(qp);
  const auto a = static_cast<std::uint32_t>(entry.qword(8) & kStagMask);
  const auto b = static_cast<std::uint32_t>(entry.qword(8) >> 32);
  Lan40gPeStag* first = FindStag(a);
  Lan40gPeStag* second = FindStag(b);
  Lan40gPeStag* window = first != nullptr && first->window ? first : second;
  const std::uint32_t region_tag = window == first ? b : a;
  if (window == nullptr || !window->window) return {.major = kWqeErrorStag, .minor = kStagUnknown};
  if (window->pd != pd) return {.major = kWqeErrorStag, .minor = kStagPd};
  const std::uint64_t address = entry.qword(16);
  const std::uint64_t length = entry.qword(0) & kStagMask;
  const Lan40gPeStag* region = FindStag(region_tag);
  if (region == nullptr || region->window) return {.major = kWqeErrorStag, .minor = kStagUnknown};
  const std::optional<std::uint64_t> at = Reach(region_tag, pd, address, length, 0, out);
  if (!at) return out;
  window->registered = true;
  window->invalidated = false;
  window->address = address;
  window->length = length;
  window->physical = *at;
  window->rights = static_cast<std::uint32_t>(Field(entry.qword(kHeader), kRightsShift, kRightsMask));
  window->virtual_based = (entry.qword(kHeader) & kBindVirtual) != 0;
  window->parent = StagIndex(region_tag);
  ++window->binds;
  return {};
}

// A region allocated (not a window) of the QP's PD gets its key, rights
// and address from the WQE; its physical address is the address word's
// bits 0-47, its length the allocation's.
Lan40gPe::Outcome Lan40gPe::FastRegister(Lan40gPeQp& qp, const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto found = stags_.find(static_cast<std::uint32_t>(Field(header, 8, 0xFFFFFF)));
  if (found == stags_.end() || found->second.window) return {.major = kWqeErrorStag, .minor = kStagUnknown};
  Lan40gPeStag& stag = found->second;
  if (stag.pd != QpPd(qp)) return {.major = kWqeErrorStag, .minor = kStagPd};
  stag.registered = true;
  stag.invalidated = false;
  stag.key = static_cast<std::uint32_t>(header & 0xFF);
  stag.rights = static_cast<std::uint32_t>(Field(header, kRightsShift, kRightsMask));
  stag.address = entry.qword(0);
  stag.physical = entry.qword(16) & kPhysicalMask;
  stag.virtual_based = (header & kBindVirtual) != 0;
  stag.header = (stag.header & ~(kChunkMask << kChunkShift)) | (header & (kChunkMask << kChunkShift));
  ++stag.binds;
  return {};
}

bool Lan40gPe::Complete(std::uint32_t cq, std::span<const std::uint8_t> cqe) {
  const auto found = cqs_.find(cq);
  if (found == cqs_.end() || cq == 0) {
    ++memory_.counters.lost;
    return false;
  }
  return found->second.ring->Post(cqe);
}

// The arm register names a CQ: its next CQE posts one CEQ entry.
void Lan40gPe::Armed(std::uint32_t cq) {
  const auto found = cqs_.find(cq);
  if (found != cqs_.end() && found->second.ring) found->second.ring->armed = true;
}

Lan40gPe::Result Lan40gPe::Multicast(const WorkEntry& entry) {
  const auto group = static_cast<std::uint32_t>(entry.qword(kHeader) & 0xFFFF);
  Lan40gPeMulticast multicast{.opcode = entry.opcode, .context_address = entry.qword(16)};
  std::array<std::uint8_t, 64> bytes;
  if (!memory_.Read(multicast.context_address, bytes.data(), bytes.size())) return {.major = kPeErrorMemory};
  for (std::uint32_t i = 0; i < multicast.context.size(); ++i) multicast.context[i] = EntryQword(bytes, 8 * i);
  multicast_[group] = multicast;
  return {};
}

Lan40gPe::Result Lan40gPe::AddressVector(const WorkEntry& entry) {
  std::array<std::uint64_t, 8> qwords;
  for (std::uint32_t i = 0; i < qwords.size(); ++i) qwords[i] = entry.qword(8 * i);
  address_vectors_[static_cast<std::uint32_t>(entry.qword(kHeader) & 0xFFFF)] = qwords;
  return {};
}

}  // namespace sim
