// The protocol engine's control path. The CQP: the host context's address
// (high, then low) makes the engine read the 64-byte context (quadword 0
// bits 8-11 the send ring's size as log2 − 1, 8 the ring's address, 24 the
// record the completions name) and set done T later; address 0 clears done
// T later. A tail doorbell runs the commands from the engine's tail up to
// software's head whose valid bit is the pass polarity (1 on the first
// pass), each T after the doorbell; after each, 0x8080's bits 0-10 show the
// new tail and, once a CCQ exists, a CCQ entry reports it. Commands the
// engine cannot execute complete with the error bit, their codes, and
// 0x8080 bit 31, which stays set until the next CQP create.
#include "sim/devices/lan40g/lan40g_pe.h"

#include <algorithm>
#include <utility>

#include "sim/devices/lan40g/lan40g_internal.h"

namespace sim {

using namespace lan40g;

namespace {

constexpr std::uint32_t kContextBytes = 64;
constexpr std::uint32_t kHeader = 24;
constexpr std::uint64_t kPeProtocolEngineOn = 0x1;
// The CQP's send ring: 64-byte WQEs, 4 to 2048 of them (size code 1 to 10).
constexpr QueueEntryLayout kWqeLayout{.bytes = 64, .valid_offset = kHeader, .valid_bit = 63, .first_polarity = true};
constexpr std::uint32_t kSmallestSizeCode = 1;
constexpr std::uint32_t kLargestSizeCode = 10;
// CQ commands: the id in the header's bits 0-23, the CEQ id in 24-30 with
// bit 49, virtual map bit 47, 64-byte entries bit 61.
constexpr std::uint64_t kCqIdMask = 0xFFFFFF;
constexpr std::uint64_t kVirtualMap = std::uint64_t{1} << 47;
constexpr std::uint64_t kWideEntries = std::uint64_t{1} << 61;
constexpr std::uint32_t kMostCqEntries = 0x3FFFF;
constexpr int kCqCeqShift = 24;
constexpr std::uint64_t kCqCeqMask = 0x7F;
constexpr std::uint64_t kCeqValid = std::uint64_t{1} << 49;
constexpr std::uint64_t kResize = std::uint64_t{1} << 43;
constexpr std::uint64_t kThresholdMask = 0x3FFFF;
constexpr std::uint32_t kMostCeqEntries = 0x1FFFF;
constexpr std::uint32_t kMostAeqEntries = 0x7FFFF;
constexpr std::uint32_t kCeqIds = 256;
// CCQ entry: the record (quadword 8), the return value (16), and in 24 the
// codes (bits 0-31), the WQE index (32-45) and the error bit 55.
constexpr std::uint32_t kCcqRecord = 8;
constexpr std::uint32_t kCcqValue = 16;
constexpr int kCcqIndexShift = 32;
constexpr std::uint64_t kCcqIndexMask = 0x3FFF;
constexpr std::uint64_t kCcqError = std::uint64_t{1} << 55;
constexpr QueueEntryLayout kCeqLayout{.bytes = 8, .valid_offset = 0, .valid_bit = 63, .first_polarity = true};
constexpr QueueEntryLayout kAeqLayout{.bytes = 16, .valid_offset = 8, .valid_bit = 63, .first_polarity = true};
// FPM buffers: the query answer's 16 quadwords, the commit's 15.
constexpr std::uint32_t kQueryQwords = 16;
constexpr std::uint32_t kFpmUnit = 512;
constexpr std::uint64_t kFpmAlign = 4096;
constexpr std::uint64_t kFnIdMask = 0xFF;
constexpr std::uint32_t kSdFieldMask = 0x3FFF;
constexpr std::uint32_t kLargestSizeLog2 = 31;  // a count's 32 bits times the size stays within 64

std::uint64_t Field(std::uint64_t value, int shift, std::uint64_t mask) { return value >> shift & mask; }

}  // namespace

void AddLan40gPeRows(std::vector<Register>& rows) {
  AddLan40gRow(rows, "CQP_CONTEXT_HIGH", kCqpContextHigh);
  AddLan40gRow(rows, "CQP_CONTEXT_LOW", kCqpContextLow);
  AddLan40gReadOnlyRow(rows, "CQP_DONE", kCqpDone);
  AddLan40gRow(rows, "CQP_DOORBELL", kCqpDoorbell);
  AddLan40gReadOnlyRow(rows, "CQP_TAIL", kCqpTail);
  AddLan40gReadOnlyRow(rows, "CQP_ERROR_CODES", kCqpErrorCodes);
  AddLan40gRow(rows, "CQ_ARM", kCqArm);
  AddLan40gRow(rows, "CQ_ACKNOWLEDGE", kCqAcknowledge);
  AddLan40gRow(rows, "AEQ_REPOST", kAeqRepost);
  AddLan40gRow(rows, "WQE_DOORBELL", kWqeDoorbell);
  AddLan40gRow(rows, "PUSH_DOORBELL", kPushDoorbell);
  for (std::uint32_t offset = 0; offset < kPushAreaBytes; offset += 4)
    AddLan40gRow(rows, "PUSH_AREA", kPushArea + offset);
  for (std::uint32_t vsi = 0; vsi < kPeVsis; ++vsi) {
    AddLan40gRow(rows, "PE_VSI_ENABLE", PeVsiEnable(vsi));
    AddLan40gRow(rows, "PE_VSI_LOOPBACK", PeVsiLoopback(vsi));
  }
}

Lan40gPe::Lan40gPe(Clock& clock, RegisterFile& registers, const Lan40gPeSettings& given)
    : settings(given), clock_(clock), registers_(registers), sq_(memory_, OpcodeField{}), aeq_(memory_) {
  sq_.clock = &clock_;
  work.logging = false;  // a data path may run millions of WQEs: tests that look switch it on
  sq_.unknown = [this](const WorkEntry& entry) { Execute(entry); };
  for (const std::uint32_t opcode :
       {kPeCreateQp,         kPeModifyQp,       kPeDestroyQp,     kPeCreateCq,     kPeModifyCq,       kPeDestroyCq,
        kPeCreateSrq,        kPeModifySrq,      kPeDestroySrq,    kPeAllocateStag, kPeRegisterMr,     kPeQueryStag,
        kPeRegisterSharedMr, kPeDeallocateStag, kPeManageLocalIp, kPeManageArp,    kPeManagePushPage, kPeUploadContext,
        kPeAllocateLocalIp,  kPeManagePmTable,  kPeCreateCeq,     kPeDestroyCeq,   kPeCreateAeq,      kPeDestroyAeq,
        kPeUpdateSds,        kPeQueryFpm,       kPeCommitFpm,     kPeFlushQp,      kPeManageApbvt,    kPeNop,
        kPeManageQuadHash,   kPeSuspendQp,      kPeResumeQp,      kPeStaticPages}) {
    sq_.Handle(opcode, [this](const WorkEntry& entry) { Execute(entry); });
  }
  registers_.OnWrite(kCqpContextLow, [this](RegisterFile&, std::uint32_t, std::uint64_t) { ContextWritten(); });
  registers_.OnWrite(kCqpDoorbell, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (!cqp_up() || !Enabled()) return;
    sq_.stalled = faults.stalled;
    sq_.delay_ns = settings.completion_us * kMicrosecond;
    sq_.Ring(static_cast<std::uint32_t>(written));
  });
  const auto logged = [this](Lan40gPeEventKind kind) {
    return [this, kind](RegisterFile&, std::uint32_t, std::uint64_t written) {
      if (kind == Lan40gPeEventKind::kRepost) aeq_.GiveBack(static_cast<std::uint32_t>(written));
      log.push_back({.kind = kind, .value = static_cast<std::uint32_t>(written), .time = clock_.Now()});
    };
  };
  registers_.OnWrite(kCqArm, [this, logged](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    logged(Lan40gPeEventKind::kArm)(file, offset, written);
    Armed(static_cast<std::uint32_t>(written));
  });
  registers_.OnWrite(kWqeDoorbell, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (cqp_up()) WakeQp(static_cast<std::uint32_t>(written));
  });
  registers_.OnWrite(kPushDoorbell, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (cqp_up()) PushRung(static_cast<std::uint32_t>(written));
  });
  registers_.OnWrite(kCqAcknowledge, logged(Lan40gPeEventKind::kAcknowledge));
  registers_.OnWrite(kAeqRepost, logged(Lan40gPeEventKind::kRepost));
  Reset(true);
}

Lan40gPe::~Lan40gPe() { CancelCqpEvent(); }

bool Lan40gPe::Enabled() const { return (registers_.Value(kProtocolEngine) & kPeProtocolEngineOn) != 0; }

bool Lan40gPe::cqp_up() const { return registers_.Value(kCqpDone) != 0 && sq_.placed(); }

std::vector<std::uint32_t> Lan40gPe::cqs() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, cq] : cqs_) ids.push_back(id);
  return ids;
}

const Lan40gPeCq* Lan40gPe::cq(std::uint32_t id) const {
  const auto found = cqs_.find(id);
  return found == cqs_.end() ? nullptr : &found->second.info;
}

const Lan40gPeQp* Lan40gPe::qp(std::uint32_t id) const {
  const auto found = qps_.find(id);
  return found == qps_.end() ? nullptr : &found->second;
}

const Lan40gPeStag* Lan40gPe::stag(std::uint32_t index) const {
  const auto found = stags_.find(index);
  return found == stags_.end() ? nullptr : &found->second;
}

std::vector<std::uint32_t> Lan40gPe::opcodes() const {
  std::vector<std::uint32_t> opcodes;
  for (const Lan40gPeEvent& event : log) {
    if (event.kind == Lan40gPeEventKind::kCommand) opcodes.push_back(event.value);
  }
  return opcodes;
}

std::vector<std::uint32_t> Lan40gPe::ceqs() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, ceq] : ceqs_) ids.push_back(id);
  return ids;
}

void Lan40gPe::CancelCqpEvent() {
  if (cqp_event_) clock_.Cancel(*cqp_event_);
  cqp_event_.reset();
}

void Lan40gPe::DropQueues() {
  cqs_.clear();
  ceqs_.clear();
  aeq_.Remove();
  qps_.clear();
  srqs_.clear();
  arp_.clear();
  local_ips_.clear();
  apbvt_.clear();
  quad_hash_.clear();
  stags_.clear();
  qp_rings_.clear();
  srq_rings_.clear();
  multicast_.clear();
  address_vectors_.clear();
}

void Lan40gPe::Reset(bool device) {
  CancelCqpEvent();
  sq_.Remove();
  DropQueues();
  commit_.reset();
  cqp_record_ = 0;
  for (const std::uint32_t offset :
       {kCqpContextHigh, kCqpContextLow, kCqpDone, kCqpDoorbell, kCqpTail, kCqpErrorCodes}) {
    registers_.Set(offset, 0);
  }
  if (device) registers_.Set(kProtocolEngine, settings.enabled ? kPeProtocolEngineOn : 0);
}

void Lan40gPe::ContextWritten() {
  const std::uint64_t context = registers_.Value(kCqpContextHigh) << 32 | registers_.Value(kCqpContextLow);
  if (!Enabled()) return;
  if (context == 0) return Stop();
  Start(context);
}

// A create: the context read now, done set T later (or never, the codes in 0x8880).
void Lan40gPe::Start(std::uint64_t context) {
  CancelCqpEvent();
  sq_.Remove();
  DropQueues();
  registers_.Set(kCqpDone, 0);
  registers_.Set(kCqpTail, 0);
  registers_.Set(kCqpErrorCodes, 0);
  std::uint8_t bytes[kContextBytes];
  std::uint32_t failed = 0;
  if (!memory_.Read(context, bytes, sizeof(bytes))) {
    failed = std::uint32_t{kPeErrorMemory} << 16;
  } else {
    const auto code = static_cast<std::uint32_t>(Field(EntryQword(bytes, 0), 8, 0xF));
    if (code < kSmallestSizeCode || code > kLargestSizeCode) {
      failed = std::uint32_t{kPeErrorRing} << 16;
    } else {
      sq_.Place({.base = EntryQword(bytes, 8), .count = 2u << code}, kWqeLayout);
      cqp_record_ = EntryQword(bytes, 24);
    }
  }
  if (failed != 0 || faults.done_never) {
    sq_.Remove();
    registers_.Set(kCqpErrorCodes, failed != 0 ? failed : faults.error_codes);
    return;
  }
  const auto done = [this] {
    cqp_event_.reset();
    registers_.Set(kCqpDone, 1);
  };
  if (settings.completion_us == 0) return done();
  cqp_event_ = clock_.At(clock_.Now() + settings.completion_us * kMicrosecond, done);
}

// A destroy: everything the CQP made goes at once, done clears T later.
void Lan40gPe::Stop() {
  // What software rang in before taking the CQP down runs first: a
  // teardown posts the control CQ's destroy and stops the CQP at once.
  if (sq_.pending() && !sq_.stalled) (void)sq_.Run();
  CancelCqpEvent();
  sq_.Remove();
  DropQueues();
  cqp_record_ = 0;
  if (faults.undone_never) return;
  const auto undone = [this] {
    cqp_event_.reset();
    registers_.Set(kCqpDone, 0);
  };
  if (settings.completion_us == 0) return undone();
  cqp_event_ = clock_.At(clock_.Now() + settings.completion_us * kMicrosecond, undone);
}

void Lan40gPe::Execute(const WorkEntry& entry) {
  Result result;
  const auto injected = faults.command_errors.find(entry.opcode);
  if (injected != faults.command_errors.end()) {
    result.major = static_cast<std::uint16_t>(injected->second >> 16);
    result.minor = static_cast<std::uint16_t>(injected->second);
    if (!result.error()) result.major = kPeErrorOpcode;
  } else {
    result = Run(entry);
  }
  if (log.logging) {
    Lan40gPeEvent event{
        .kind = Lan40gPeEventKind::kCommand, .value = entry.opcode, .error = result.error(), .time = clock_.Now()};
    for (std::uint32_t i = 0; i < event.qwords.size(); ++i) event.qwords[i] = entry.qword(8 * i);
    log.push_back(event);
  }
  Complete(entry, result);
}

Lan40gPe::Result Lan40gPe::Run(const WorkEntry& entry) {
  switch (entry.opcode) {
    case kPeCreateQp:
      return CreateQp(entry);
    case kPeModifyQp:
      return ModifyQp(entry);
    case kPeDestroyQp:
      return DestroyQp(entry);
    case kPeFlushQp:
      return FlushQp(entry);
    case kPeUploadContext:
      return UploadContext(entry);
    case kPeSuspendQp:
      return SuspendQp(entry, true);
    case kPeResumeQp:
      return SuspendQp(entry, false);
    case kPeCreateSrq:
      return CreateSrq(entry);
    case kPeModifySrq:
      return ModifySrq(entry);
    case kPeDestroySrq:
      return DestroySrq(entry);
    case kPeManageArp:
      return ManageArp(entry);
    case kPeAllocateLocalIp:
      return AllocateLocalIp(entry);
    case kPeManageLocalIp:
      return ManageLocalIp(entry);
    case kPeManageApbvt:
      return ManageApbvt(entry);
    case kPeManageQuadHash:
      return ManageQuadHash(entry);
    case kPeAllocateStag:
      return AllocateStag(entry);
    case kPeRegisterMr:
      return RegisterMr(entry);
    case kPeRegisterSharedMr:
      return RegisterSharedMr(entry);
    case kPeQueryStag:
      return QueryStag(entry);
    case kPeDeallocateStag:
      return DeallocateStag(entry);
    case kPeCreateCq:
      return CreateCq(entry);
    case kPeModifyCq:
      return ModifyCq(entry);
    case kPeDestroyCq:
      return DestroyCq(entry);
    case kPeCreateCeq:
      return CreateCeq(entry);
    case kPeDestroyCeq:
      return DestroyCeq(entry);
    case kPeCreateAeq:
      return CreateAeq(entry);
    case kPeDestroyAeq:
      return DestroyAeq(entry);
    case kPeQueryFpm:
      return QueryFpm(entry);
    case kPeCommitFpm:
      return CommitFpm(entry);
    case 0x26:
    case 0x27:
    case 0x28:
      return Multicast(entry);
    case 0x1C:
    case 0x1D:
    case 0x1E:
      return AddressVector(entry);
    case kPeManagePushPage:
    case kPeManagePmTable:
    case kPeUpdateSds:
    case kPeNop:
    case kPeStaticPages:
      return {};  // taken: nothing the model keeps depends on them
    default:
      return {.major = kPeErrorOpcode, .minor = static_cast<std::uint16_t>(entry.opcode)};
  }
}

// The tail moves on (the block moved the ring's position already), and the
// CCQ, if there is one, gets the completion.
void Lan40gPe::Complete(const WorkEntry& entry, const Result& result) {
  std::uint32_t tail = (registers_.Value(kCqpTail) & kCqpTailError) | (sq_.position() & kCqpTailMask);
  if (result.error() || faults.tail_error) tail |= kCqpTailError;
  registers_.Set(kCqpTail, tail);
  const auto ccq = cqs_.find(0);
  if (ccq == cqs_.end()) return;
  if (faults.lost_completions != 0) {
    --faults.lost_completions;
    return;
  }
  std::uint8_t completion[32] = {};
  SetEntryQword(completion, kCcqRecord, faults.completion_record.value_or(cqp_record_));
  SetEntryQword(completion, kCcqValue, result.value);
  SetEntryQword(completion, kHeader,
                std::uint64_t{result.major} << 16 | result.minor |
                    (std::uint64_t{entry.slot} & kCcqIndexMask) << kCcqIndexShift | (result.error() ? kCcqError : 0));
  ccq->second.ring->Post(completion);
}

// What a CQ create or modify carries, or none for a ring the engine
// cannot take.
std::optional<Lan40gPeCq> Lan40gPe::CqFields(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  Lan40gPeCq cq;
  cq.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.qword(0), 0xFFFFFFFF));
  cq.record = entry.qword(8);
  cq.ring = entry.qword(32);
  cq.shadow = entry.qword(40);
  cq.threshold = static_cast<std::uint32_t>(Field(entry.qword(16), 0, kThresholdMask));
  cq.header = header;
  if ((header & kCeqValid) != 0) cq.ceq = static_cast<std::uint32_t>(Field(header, kCqCeqShift, kCqCeqMask));
  if (cq.size == 0 || cq.size > kMostCqEntries || cq.ring == 0 || (header & kVirtualMap) != 0) return std::nullopt;
  return cq;
}

void Lan40gPe::PlaceCq(Cq& cq) {
  cq.ring = std::make_unique<CompletionQueue>(memory_);
  QueueEntryLayout layout{.bytes = (cq.info.header & kWideEntries) != 0 ? 64u : 32u, .valid_offset = kHeader};
  cq.ring->Place({.base = cq.info.ring, .count = cq.info.size}, layout);
  const std::uint64_t record = cq.info.record;
  const std::optional<std::uint32_t> ceq = cq.info.ceq;
  cq.ring->notify = [this, record, ceq] {
    if (ceq) (void)PostCeqValue(*ceq, record);
  };
}

Lan40gPe::Result Lan40gPe::CreateCq(const WorkEntry& entry) {
  const auto id = static_cast<std::uint32_t>(entry.qword(kHeader) & kCqIdMask);
  if (cqs_.contains(id)) return {.major = kPeErrorRecord};
  const std::optional<Lan40gPeCq> fields = CqFields(entry);
  if (id >= kPeCqIds || !fields) return {.major = kPeErrorRing};
  Cq cq;
  cq.info = *fields;
  PlaceCq(cq);
  cqs_.emplace(id, std::move(cq));
  return {};
}

// A modify takes the new record, threshold and CEQ; with the resize bit
// the ring starts over at its new place and size.
Lan40gPe::Result Lan40gPe::ModifyCq(const WorkEntry& entry) {
  const auto found = cqs_.find(static_cast<std::uint32_t>(entry.qword(kHeader) & kCqIdMask));
  if (found == cqs_.end()) return {.major = kPeErrorRecord};
  const bool resize = (entry.qword(kHeader) & kResize) != 0;
  std::optional<Lan40gPeCq> fields = CqFields(entry);
  if (!fields && resize) return {.major = kPeErrorRing};
  Cq& cq = found->second;
  if (!fields) {
    // Without a resize the ring's place and size stay as they were.
    fields = cq.info;
    fields->record = entry.qword(8);
    fields->shadow = entry.qword(40);
    fields->threshold = static_cast<std::uint32_t>(Field(entry.qword(16), 0, kThresholdMask));
    fields->header = entry.qword(kHeader);
    fields->ceq.reset();
    if ((fields->header & kCeqValid) != 0) {
      fields->ceq = static_cast<std::uint32_t>(Field(fields->header, kCqCeqShift, kCqCeqMask));
    }
  }
  if (!resize) {
    fields->size = cq.info.size;
    fields->ring = cq.info.ring;
  }
  cq.info = *fields;
  if (resize) PlaceCq(cq);
  return {};
}

Lan40gPe::Result Lan40gPe::DestroyCq(const WorkEntry& entry) {
  if (cqs_.erase(static_cast<std::uint32_t>(entry.qword(kHeader) & kCqIdMask)) == 0) return {.major = kPeErrorRecord};
  return {};
}

Lan40gPe::Result Lan40gPe::CreateCeq(const WorkEntry& entry) {
  const std::uint64_t header = entry.qword(kHeader);
  const auto id = static_cast<std::uint32_t>(header & 0xFFFFFFFF);
  const std::uint64_t count = entry.qword(16);
  const std::uint64_t ring = entry.qword(32);
  if (id >= kCeqIds || count == 0 || count > kMostCeqEntries || ring == 0 || (header & kVirtualMap) != 0) {
    return {.major = kPeErrorRing};
  }
  if (ceqs_.contains(id)) return {.major = kPeErrorRecord};
  auto ceq = std::make_unique<CompletionQueue>(memory_);
  ceq->Place({.base = ring, .count = static_cast<std::uint32_t>(count)}, kCeqLayout);
  ceqs_.emplace(id, std::move(ceq));
  return {};
}

Lan40gPe::Result Lan40gPe::DestroyCeq(const WorkEntry& entry) {
  if (ceqs_.erase(static_cast<std::uint32_t>(entry.qword(kHeader) & 0xFFFFFFFF)) == 0) {
    return {.major = kPeErrorRecord};
  }
  return {};
}

Lan40gPe::Result Lan40gPe::CreateAeq(const WorkEntry& entry) {
  const std::uint64_t count = entry.qword(16);
  const std::uint64_t ring = entry.qword(32);
  if (aeq_.placed()) return {.major = kPeErrorRecord};
  if (count == 0 || count > kMostAeqEntries || ring == 0 || (entry.qword(kHeader) & kVirtualMap) != 0) {
    return {.major = kPeErrorRing};
  }
  aeq_.Place({.base = ring, .count = static_cast<std::uint32_t>(count)}, kAeqLayout, true);
  return {};
}

Lan40gPe::Result Lan40gPe::DestroyAeq(const WorkEntry&) {
  if (!aeq_.placed()) return {.major = kPeErrorRecord};
  aeq_.Remove();
  return {};
}

// The answer: the function's segment range, then per object its maximum
// count (bits 0-31) and size exponent (32-63), objects 0-4 at 8-40 and
// 6-14 at 48-112, the byte at 120.
Lan40gPe::Result Lan40gPe::QueryFpm(const WorkEntry& entry) {
  if ((entry.qword(16) & kFnIdMask) >= kPeFpmFunctions) return {.major = kPeErrorFpm};
  std::array<std::uint64_t, kQueryQwords> answer{};
  if (faults.query_answer) {
    answer = *faults.query_answer;
  } else {
    const Lan40gPeFpm& fpm = settings.fpm;
    answer[0] = (fpm.first_sd & kSdFieldMask) | std::uint64_t{fpm.sd_count & kSdFieldMask} << 32;
    for (std::uint32_t object = 0; object < kPeObjects; ++object) {
      if (object == kPeApbvtObject) continue;
      const std::uint32_t row = object < kPeApbvtObject ? object + 1 : object;
      answer[row] = fpm.objects[object].max_count | std::uint64_t{fpm.objects[object].size_log2} << 32;
    }
    answer[kQueryQwords - 1] = fpm.tag;
  }
  std::uint8_t bytes[kQueryQwords * 8];
  for (std::uint32_t i = 0; i < kQueryQwords; ++i) SetEntryQword(bytes, 8 * i, answer[i]);
  if (!memory_.Write(entry.qword(32), bytes, sizeof(bytes))) return {.major = kPeErrorMemory};
  return {};
}

// The counts software chose: each at most its maximum; the objects laid out
// in index order from the function's first segment, each on a 4 KB
// boundary (APBVT one 8 KB object whatever its count says), all within the
// function's segments. Each quadword gets its object's base (512-byte
// units) in bits 32-63.
Lan40gPe::Result Lan40gPe::CommitFpm(const WorkEntry& entry) {
  const auto function = static_cast<std::uint32_t>(entry.qword(16) & kFnIdMask);
  if (function >= kPeFpmFunctions) return {.major = kPeErrorFpm};
  const std::uint64_t buffer = entry.qword(32);
  std::uint8_t bytes[kPeObjects * 8];
  if (!memory_.Read(buffer, bytes, sizeof(bytes))) return {.major = kPeErrorMemory};
  const Lan40gPeFpm& fpm = settings.fpm;
  Lan40gPeCommit commit{.function = function};
  std::uint64_t at = std::uint64_t{fpm.first_sd & kSdFieldMask} * kSegmentBytes;
  const std::uint64_t end =
      std::uint64_t{(fpm.first_sd & kSdFieldMask) + (fpm.sd_count & kSdFieldMask)} * kSegmentBytes;
  for (std::uint32_t object = 0; object < kPeObjects; ++object) {
    const auto count = static_cast<std::uint32_t>(EntryQword(bytes, 8 * object));
    std::uint64_t size = kPeApbvtBytes;
    std::uint64_t bytes_taken = kPeApbvtBytes;
    if (object != kPeApbvtObject) {
      const Lan40gPeObject& row = fpm.objects[object];
      if (count > row.max_count || row.size_log2 > kLargestSizeLog2) return {.major = kPeErrorFpm};
      size = std::uint64_t{1} << row.size_log2;
      bytes_taken = size * count;
    }
    commit.counts[object] = object == kPeApbvtObject ? 1 : count;
    commit.sizes[object] = size;
    commit.bases[object] = at;
    at = (at + bytes_taken + kFpmAlign - 1) / kFpmAlign * kFpmAlign;
    if (at > end) return {.major = kPeErrorFpm};
  }
  for (const auto& [object, base] : faults.commit_bases) {
    if (object < kPeObjects) commit.bases[object] = std::uint64_t{base} * kFpmUnit;
  }
  for (std::uint32_t object = 0; object < kPeObjects; ++object) {
    const std::uint64_t base = std::min<std::uint64_t>(commit.bases[object] / kFpmUnit, 0xFFFFFFFF);
    SetEntryQword(bytes, 8 * object, (EntryQword(bytes, 8 * object) & 0xFFFFFFFF) | base << 32);
  }
  if (!memory_.Write(buffer, bytes, sizeof(bytes))) return {.major = kPeErrorMemory};
  commit_ = commit;
  return {};
}

bool Lan40gPe::PostCeqEntry(std::uint32_t ceq, std::uint32_t cq) {
  const auto found = cqs_.find(cq);
  if (found == cqs_.end()) {
    ++memory_.counters.lost;
    return false;
  }
  return PostCeqValue(ceq, found->second.info.record);
}

bool Lan40gPe::PostCeqValue(std::uint32_t ceq, std::uint64_t value) {
  const auto found = ceqs_.find(ceq);
  if (found == ceqs_.end()) {
    ++memory_.counters.lost;
    return false;
  }
  std::uint8_t bytes[8];
  SetEntryQword(bytes, 0, value & ~(std::uint64_t{1} << 63));
  return found->second->Post(bytes);
}

bool Lan40gPe::PostAeqEntry(const Lan40gAeqEntry& e) {
  std::uint8_t bytes[16];
  SetEntryQword(bytes, 0, e.context);
  SetEntryQword(bytes, 8,
                (e.object & 0x3FFFFu) | std::uint64_t{e.entry_index & 0x3FFFu} << 18 | std::uint64_t{e.flag33} << 33 |
                    std::uint64_t{e.event & 0xFFFFu} << 34 | std::uint64_t{e.source & 0xFu} << 50 |
                    std::uint64_t{e.state54 & 0x7u} << 54 | std::uint64_t{e.state57 & 0xFu} << 57 |
                    std::uint64_t{e.field61 & 0x3u} << 61);
  return aeq_.Post(bytes);
}

void Lan40gPe::SegmentWritten(std::uint32_t command, std::uint64_t entry) {
  if (!log.logging) return;
  Lan40gPeEvent event{.kind = Lan40gPeEventKind::kSegment, .value = command, .time = clock_.Now()};
  event.qwords[0] = entry;
  log.push_back(event);
}

}  // namespace sim
