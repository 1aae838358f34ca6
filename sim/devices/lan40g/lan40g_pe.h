// The 40-gigabit controller's protocol engine (PE) as software's control
// path reaches it: the control queue pair (CQP) set up through its host
// context and registers, its commands taken from the send ring by valid bit
// (`sim/devices/blocks/queue_pair/`), their completions on the control
// completion queue (CCQ) once one exists, the completion event queues
// (CEQs) and the asynchronous event queue (AEQ) software creates, the FPM
// query and commit that size and place the engine's objects in the host
// memory cache, and the CQ arm, acknowledge and AEQ repost registers. Tests
// reach it through `Lan40g::pe()`; what software did is in `log`.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/queue_pair/queue_pair.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace lan40g {
// Per-VSI PE enables (bit 1 RDMA, mask 0x2C UDA) and loopback (bit 20),
// plain dwords for VSIs 0-383.
constexpr std::uint32_t kPeVsis = 384;
constexpr std::uint32_t PeVsiEnable(std::uint32_t vsi) { return 0x20D800 + 4 * vsi; }
constexpr std::uint32_t PeVsiLoopback(std::uint32_t vsi) { return 0x209800 + 4 * vsi; }
// The CQP's registers (the PF's instance): the host context's address
// (high, then low: the low word's write starts the engine, 0 stops it),
// done (non-zero while the CQP is up), the tail doorbell (software's head),
// the engine's tail (bits 0-10, bit 31 error) and the error codes of a
// create that failed (bits 16-31 major, 0-15 minor).
constexpr std::uint32_t kCqpContextHigh = 0x8200;
constexpr std::uint32_t kCqpContextLow = 0x8180;
constexpr std::uint32_t kCqpDone = 0x8100;
constexpr std::uint32_t kCqpDoorbell = 0x8000;
constexpr std::uint32_t kCqpTail = 0x8080;
constexpr std::uint32_t kCqpTailMask = 0x7FF;
constexpr std::uint32_t kCqpTailError = 0x80000000;
constexpr std::uint32_t kCqpErrorCodes = 0x8880;
// CQ arm and acknowledge (written with a CQ id) and AEQ repost (a count).
constexpr std::uint32_t kCqArm = 0x131080;
constexpr std::uint32_t kCqAcknowledge = 0x131100;
constexpr std::uint32_t kAeqRepost = 0x131180;
// Control commands the engine executes (the opcode in bits 32-37 of
// quadword 24, valid bit 63).
constexpr std::uint32_t kPeCreateCq = 0x03;
constexpr std::uint32_t kPeDestroyCq = 0x05;
constexpr std::uint32_t kPeManagePushPage = 0x11;
constexpr std::uint32_t kPeManagePmTable = 0x15;
constexpr std::uint32_t kPeCreateCeq = 0x16;
constexpr std::uint32_t kPeDestroyCeq = 0x18;
constexpr std::uint32_t kPeCreateAeq = 0x19;
constexpr std::uint32_t kPeDestroyAeq = 0x1B;
constexpr std::uint32_t kPeUpdateSds = 0x1F;
constexpr std::uint32_t kPeQueryFpm = 0x20;
constexpr std::uint32_t kPeCommitFpm = 0x21;
constexpr std::uint32_t kPeNop = 0x24;
constexpr std::uint32_t kPeStaticPages = 0x2B;
// The major error codes the engine reports (the minor code is 0 but for an
// unknown opcode, where it is the opcode).
constexpr std::uint16_t kPeErrorOpcode = 0x0001;  // no such command
constexpr std::uint16_t kPeErrorRecord = 0x0002;  // names a queue that does not exist, or one that does already
constexpr std::uint16_t kPeErrorRing =
    0x0003;  // a ring the engine cannot take (no address or size, page lists, an id past its range)
constexpr std::uint16_t kPeErrorFpm = 0x0004;     // counts past the maxima, or objects past the function's segments
constexpr std::uint16_t kPeErrorMemory = 0x0005;  // a buffer or context no memory holds
constexpr std::uint32_t kPeObjects = 15;
constexpr std::uint32_t kPeApbvtObject = 5;  // no row in the query answer: one 8 KB object
constexpr std::uint64_t kPeApbvtBytes = 8192;
constexpr std::uint32_t kPeFpmFunctions = 47;  // HMC function ids the engine serves
}  // namespace lan40g

// One of the engine's objects as the FPM query answers it.
struct Lan40gPeObject {
  std::uint32_t max_count = 0;
  std::uint32_t size_log2 = 0;  // the object's bytes are 1 << this
};

// The FPM query's answer: the function's segment-descriptor range, each
// object's maximum count and size (object 5 has no row), and the byte at
// quadword 120. The defaults hold the bring-up's objects (512 of each, 50560
// transfer objects, 524288 page-list entries) in segments 2 to 5.
struct Lan40gPeFpm {
  std::uint32_t first_sd = 2;  // 14 bits
  std::uint32_t sd_count = 4;  // 14 bits
  std::array<Lan40gPeObject, lan40g::kPeObjects> objects = {{
      {1024, 8},    // 0
      {1024, 6},    // 1 CQ: 64 bytes
      {1024, 7},    // 2
      {1024, 5},    // 3 HTE
      {1024, 3},    // 4 ARP table
      {0, 0},       // 5 APBVT: not in the answer
      {1024, 7},    // 6
      {65536, 1},   // 7 XF
      {1024, 2},    // 8 XFFL: 4 bytes
      {1024, 5},    // 9 Q1
      {1024, 2},    // 10 Q1FL: 4 bytes
      {1024, 5},    // 11
      {1024, 5},    // 12
      {1024, 5},    // 13
      {524288, 3},  // 14 PBLE: 8 bytes
  }};
  std::uint8_t tag = 1;
};

struct Lan40gPeSettings {
  bool enabled = true;               // 0xB81A0 bit 0 out of reset
  std::uint64_t completion_us = 10;  // T: a CQP create, destroy or command completes this long after software's write
  Lan40gPeFpm fpm;
};

// An AEQ entry as the engine composes it (the valid bit is the ring's).
struct Lan40gAeqEntry {
  std::uint64_t context = 0;
  std::uint32_t object = 0;       // 18 bits
  std::uint32_t entry_index = 0;  // 14 bits
  bool flag33 = false;
  std::uint32_t event = 0;    // 16 bits
  std::uint32_t source = 0;   // 4 bits
  std::uint32_t state54 = 0;  // 3 bits
  std::uint32_t state57 = 0;  // 4 bits
  std::uint32_t field61 = 0;  // 2 bits
};

// Switches a test flips to see software cope with a misbehaving engine.
struct Lan40gPeFaults {
  bool done_never = false;        // a CQP create never sets done (the error codes go to 0x8880)
  std::uint32_t error_codes = 0;  // what 0x8880 shows after a create that failed or never ended
  bool undone_never = false;      // a CQP destroy never clears done
  bool tail_error = false;        // every command completes with 0x8080 bit 31 set
  bool stalled = false;           // doorbells are taken and no command runs
  // By opcode: the command completes with the error bit and these codes
  // (major << 16 | minor), not executed.
  std::map<std::uint32_t, std::uint32_t> command_errors = {};
  std::uint32_t lost_completions = 0;                             // this many next CCQ entries are not written
  std::optional<std::uint64_t> completion_record = std::nullopt;  // CCQ entries name this in place of the CQP's record
  // The FPM answers: the whole query buffer (16 quadwords), and object
  // bases the commit answers (object index -> base in 512-byte units).
  std::optional<std::array<std::uint64_t, 16>> query_answer = std::nullopt;
  std::map<std::uint32_t, std::uint32_t> commit_bases = {};
};

enum class Lan40gPeEventKind : std::uint8_t { kCommand, kArm, kAcknowledge, kRepost, kSegment };

// One thing software did to the engine.
struct Lan40gPeEvent {
  Lan40gPeEventKind kind;
  // A command: its opcode; a register: the value written; a segment: the
  // SD command (index | bit 31).
  std::uint32_t value = 0;
  // A command: its quadwords as software wrote them; a segment: data high:low in [0].
  std::array<std::uint64_t, 8> qwords{};
  bool error = false;  // a command that completed with the error bit
  std::uint64_t time = 0;
  bool operator==(const Lan40gPeEvent&) const = default;
};

// What the FPM commit of a function placed: each object's count and base
// (in bytes of the FPM space).
struct Lan40gPeCommit {
  std::uint32_t function = 0;
  std::array<std::uint32_t, lan40g::kPeObjects> counts{};
  std::array<std::uint64_t, lan40g::kPeObjects> bases{};
  std::array<std::uint64_t, lan40g::kPeObjects> sizes{};
};

class Lan40gPe {
 public:
  // Hooks its registers in `registers` (the PE rows of the model's table).
  Lan40gPe(Clock& clock, RegisterFile& registers, const Lan40gPeSettings& settings);
  ~Lan40gPe();
  Lan40gPe(const Lan40gPe&) = delete;
  Lan40gPe& operator=(const Lan40gPe&) = delete;

  Lan40gPeSettings settings;
  Lan40gPeFaults faults;
  EventLog<Lan40gPeEvent> log;
  void SetMemory(PhysicalMemory* memory) { memory_.memory = memory; }
  const QueuePairCounters& counters() const { return memory_.counters; }

  // The engine's state: the CQP up (done set), the record its host context
  // names, the CQs (0 the CCQ), CEQs and AEQ it holds, the last commit.
  bool cqp_up() const;
  std::uint64_t cqp_record() const { return cqp_record_; }
  std::vector<std::uint32_t> cqs() const;
  std::vector<std::uint32_t> ceqs() const;
  bool aeq() const { return aeq_.placed(); }
  const std::optional<Lan40gPeCommit>& commit() const { return commit_; }

  // Events on request: an entry naming CQ `cq` (the value its create gave)
  // on CEQ `ceq`, or any 63-bit value; an AEQ entry. False (counted lost)
  // without the queue, a credit or memory for it.
  bool PostCeqEntry(std::uint32_t ceq, std::uint32_t cq);
  bool PostCeqValue(std::uint32_t ceq, std::uint64_t value);
  bool PostAeqEntry(const Lan40gAeqEntry& entry);

  // An SD command software wrote (for the log).
  void SegmentWritten(std::uint32_t command, std::uint64_t entry);
  // A PF or device reset: the CQP, queues and commits dropped, the CQP
  // registers 0; a device reset puts 0xB81A0 bit 0 back as `enabled` says.
  void Reset(bool device);

 private:
  struct Result {
    std::uint32_t value = 0;  // the operation's return value
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    bool error() const { return major != 0 || minor != 0; }
  };
  struct Cq {
    std::uint64_t record = 0;  // as the create carried it (the address shifted right by one)
    std::unique_ptr<CompletionQueue> ring;
  };
  bool Enabled() const;
  void ContextWritten();
  void Start(std::uint64_t context);
  void Stop();
  void Execute(const WorkEntry& entry);
  Result Run(const WorkEntry& entry);
  Result CreateCq(const WorkEntry& entry);
  Result DestroyCq(const WorkEntry& entry);
  Result CreateCeq(const WorkEntry& entry);
  Result DestroyCeq(const WorkEntry& entry);
  Result CreateAeq(const WorkEntry& entry);
  Result DestroyAeq(const WorkEntry& entry);
  Result QueryFpm(const WorkEntry& entry);
  Result CommitFpm(const WorkEntry& entry);
  void Complete(const WorkEntry& entry, const Result& result);
  void DropQueues();
  void CancelCqpEvent();

  Clock& clock_;
  RegisterFile& registers_;
  QueueMemory memory_;
  WorkQueue sq_;
  std::uint64_t cqp_record_ = 0;
  std::optional<Clock::EventId> cqp_event_;  // a create's done, or a destroy's
  std::map<std::uint32_t, Cq> cqs_;
  std::map<std::uint32_t, std::unique_ptr<CompletionQueue>> ceqs_;
  CompletionQueue aeq_;
  std::optional<Lan40gPeCommit> commit_;
};

}  // namespace sim
