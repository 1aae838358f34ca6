// The 40-gigabit controller's protocol engine (PE) as software's control
// path reaches it: the control queue pair (CQP) set up through its host
// context and registers, its commands taken from the send ring by valid bit
// (`sim/devices/blocks/queue_pair/`), their completions on the control
// completion queue (CCQ) once one exists, the completion event queues
// (CEQs) and the asynchronous event queue (AEQ) software creates, the FPM
// query and commit that size and place the engine's objects in the host
// memory cache, the CQ arm, acknowledge and AEQ repost registers, and the
// objects the commands keep: CQs, QPs (with their host context) and SRQs,
// the ARP, local IP, APBVT and quad-hash tables, and the steering tags
// (STags) of memory regions and windows. Tests reach it through
// `Lan40g::pe()`; what software did is in `log`.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"
#include "sim/devices/blocks/queue_pair/queue_pair.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/lan40g/lan40g_pe_context.h"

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
// The PF's WQE doorbell (a QP id wakes the QP's send ring), and the push
// doorbell (a QP id: the push area, 128 bytes, holds a copy of the WQE
// software pushed; the QP wakes as at the WQE doorbell).
constexpr std::uint32_t kWqeDoorbell = 0x4E3000;
constexpr std::uint32_t kPushDoorbell = 0x3F1000;
constexpr std::uint32_t kPushArea = 0x3F0000;
constexpr std::uint32_t kPushAreaBytes = 128;
// Send WQE opcodes the engine runs (bits 32-37 of the header, quadword 24).
constexpr std::uint32_t kWqeRdmaWrite = 0;
constexpr std::uint32_t kWqeRdmaRead = 1;
constexpr std::uint32_t kWqeSend = 3;
constexpr std::uint32_t kWqeSendInvalidate = 4;
constexpr std::uint32_t kWqeSendSolicited = 5;
constexpr std::uint32_t kWqeSendSolicitedInvalidate = 6;
constexpr std::uint32_t kWqeBind = 8;
constexpr std::uint32_t kWqeFastRegister = 9;
constexpr std::uint32_t kWqeLocalInvalidate = 10;
constexpr std::uint32_t kWqeRdmaReadInvalidate = 11;
constexpr std::uint32_t kWqeNop = 12;
// The codes of an error CQE the engine writes (major, minor): a WQE it
// cannot run.
constexpr std::uint16_t kWqeErrorOpcode = 0x01;     // minor: the opcode
constexpr std::uint16_t kWqeErrorStag = 0x02;       // minor: one of the kStag* reasons below
constexpr std::uint16_t kWqeErrorMemory = 0x03;     // data at an address no memory holds
constexpr std::uint16_t kWqeErrorNoReceive = 0x04;  // no peer QP, or no receive WQE posted there
constexpr std::uint16_t kWqeErrorLength = 0x05;     // more data than the receive WQE holds
constexpr std::uint16_t kStagUnknown = 1;           // not allocated, wrong key, or not registered (or invalidated)
constexpr std::uint16_t kStagPd = 2;                // another PD's
constexpr std::uint16_t kStagBounds = 3;            // the range lies outside the region
constexpr std::uint16_t kStagRights = 4;            // the remote right the operation needs is not granted
constexpr std::uint16_t kStagPageList = 5;          // a region described by page lists (the model follows none)
// Multicast group commands (the context's address in quadword 16, the
// group id in header bits 0-15) and address-vector commands.
constexpr std::uint32_t kPeMulticastFirst = 0x26;
constexpr std::uint32_t kPeMulticastLast = 0x28;
constexpr std::uint32_t kPeAddressVectorFirst = 0x1C;
constexpr std::uint32_t kPeAddressVectorLast = 0x1E;
// Control commands the engine executes (the opcode in bits 32-37 of
// quadword 24, valid bit 63).
constexpr std::uint32_t kPeCreateQp = 0x00;
constexpr std::uint32_t kPeModifyQp = 0x01;
constexpr std::uint32_t kPeDestroyQp = 0x02;
constexpr std::uint32_t kPeCreateCq = 0x03;
constexpr std::uint32_t kPeModifyCq = 0x04;
constexpr std::uint32_t kPeDestroyCq = 0x05;
constexpr std::uint32_t kPeCreateSrq = 0x06;
constexpr std::uint32_t kPeModifySrq = 0x07;
constexpr std::uint32_t kPeDestroySrq = 0x08;
constexpr std::uint32_t kPeAllocateStag = 0x09;  // header bit 43 clear: a memory window
constexpr std::uint32_t kPeRegisterMr = 0x0A;
constexpr std::uint32_t kPeQueryStag = 0x0B;
constexpr std::uint32_t kPeRegisterSharedMr = 0x0C;
constexpr std::uint32_t kPeDeallocateStag = 0x0D;
constexpr std::uint32_t kPeManageLocalIp = 0x0E;
constexpr std::uint32_t kPeManageArp = 0x0F;
constexpr std::uint32_t kPeUploadContext = 0x13;
constexpr std::uint32_t kPeAllocateLocalIp = 0x14;
constexpr std::uint32_t kPeFlushQp = 0x22;
constexpr std::uint32_t kPeManageApbvt = 0x23;
constexpr std::uint32_t kPeManageQuadHash = 0x25;
constexpr std::uint32_t kPeSuspendQp = 0x29;
constexpr std::uint32_t kPeResumeQp = 0x2A;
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
constexpr std::uint16_t kPeErrorFull = 0x0006;    // a table with no free entry
// An object in the wrong state for the command: a region registered
// already (or not allocated as one), another PD's STag, a shared region
// whose parent is not registered.
constexpr std::uint16_t kPeErrorState = 0x0007;
// Id ranges: CQs below 0x20000, QPs 1 to 0x3FFFF, STag indexes 24 bits.
constexpr std::uint32_t kPeCqIds = 0x20000;
constexpr std::uint32_t kPeQpIds = 0x40000;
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
  std::uint32_t arp_entries = 4096;     // the ARP cache's indexes
  std::uint32_t local_ip_entries = 64;  // the local IP table's (at most 64: a 6-bit index)
};

// An ARP cache entry: the IP word and the MAC address (bits 0-47, byte 0 in
// 40-47) an add carried.
struct Lan40gPeArpEntry {
  std::uint32_t ip = 0;
  std::uint64_t mac = 0;
  bool permanent = false;
  bool operator==(const Lan40gPeArpEntry&) const = default;
};

// A local IP table entry: allocated, then what an add put there.
struct Lan40gPeLocalIp {
  bool added = false;
  std::optional<std::uint32_t> ipv4;
  std::optional<std::array<std::uint32_t, 4>> ipv6;  // words 0-3: quadword 0 low, high, quadword 8 low, high
  std::uint64_t mac = 0;
  bool operator==(const Lan40gPeLocalIp&) const = default;
};

// A quad-hash entry, its fields named by where the command carries them.
struct Lan40gPeQuadHash {
  std::uint32_t type = 0;    // 1-4
  std::uint32_t id = 0;      // a QP, or for type 4 a multicast group
  std::uint32_t port = 0;    // quadword 8 bits 0-15: type 1's port B, the port of types 2 and 3
  std::uint32_t port_a = 0;  // bits 16-31: type 1's port A
  // Quadwords 32 and 40 (type 1's address 2, the address of types 2-4) and
  // 48 and 56 (type 1's address 1), as words; the 32-bit form fills word 0.
  std::array<std::uint32_t, 4> address{};
  std::array<std::uint32_t, 4> address1{};
  bool ipv4 = false;  // the 32-bit form (header bit 60)
  bool flag59 = false;
  bool operator==(const Lan40gPeQuadHash&) const = default;
};

// A CQ as its create (or the last modify) gave it.
struct Lan40gPeCq {
  std::uint32_t size = 0;
  std::uint64_t record = 0;  // quadword 8: what CEQ entries naming the CQ carry
  std::uint64_t ring = 0;
  std::uint64_t shadow = 0;          // quadword 40
  std::uint32_t threshold = 0;       // quadword 16 bits 0-17
  std::optional<std::uint32_t> ceq;  // header bits 24-30, with bit 49
  std::uint64_t header = 0;          // the command's header (its flags)
};

// A QP: its create, the host context read at the create (and again at each
// modify), and what later commands did to it.
struct Lan40gPeQp {
  std::uint64_t context_address = 0;  // quadword 16
  std::uint64_t shadow = 0;           // quadword 40
  std::uint64_t header = 0;           // the create's header
  std::uint32_t type = 0;             // header bits 48-49
  Lan40gQpContext context;
  std::array<std::uint8_t, lan40g::kQpContextBytes> context_bytes{};  // as read: an upload writes them back
  std::uint32_t modifies = 0;
  std::uint32_t state = 0;          // the last modify's next state (bits 60-62)
  std::uint64_t modify_header = 0;  // the last modify's header
  std::uint64_t modify_value = 0;   // and its quadword 8
  bool flushed_a = false;           // a flush of half A (header bit 61) ran
  bool flushed_b = false;           // of half B (bit 62)
  std::uint64_t flush_event = 0;    // the last flush's quadword 8
  std::uint64_t flush_codes = 0;    // and quadword 16
  std::uint32_t flushes = 0;
  std::uint32_t uploads = 0;
  bool suspended = false;
  std::uint32_t resume_value = 0;  // the last resume's quadword 16
  // Work: send WQEs run, and receives this QP (or its SRQ for it) took.
  std::uint32_t executed = 0;
  std::uint32_t received = 0;
};

// An SRQ as its create (and a later modify's limit) gave it.
struct Lan40gPeSrq {
  std::uint32_t size_encoding = 0;  // quadword 0 bits 0-3
  std::uint32_t wqe_shift = 0;      // bits 4-6
  std::uint32_t limit = 0;          // bits 32-43
  std::uint64_t s2 = 0;             // quadword 8
  std::uint32_t pd = 0;             // quadword 16 bits 16-30
  std::uint64_t ring = 0;           // quadword 32
  std::uint64_t s1 = 0;             // quadword 40
  std::uint64_t first_pble = 0;     // quadword 48
  std::uint64_t s3 = 0;             // quadword 56
  std::uint64_t header = 0;         // the create's header (a modify updates bit 61)
};

// A steering tag, by index: allocated (as a region or a window), then a
// region's registration.
struct Lan40gPeStag {
  bool window = false;
  std::uint32_t pd = 0;
  std::uint64_t length = 0;  // the allocation's, then the registration's
  bool registered = false;
  std::uint32_t key = 0;
  std::uint32_t rights = 0;             // header bits 48-52
  bool remote = false;                  // header bit 53
  std::uint64_t address = 0;            // quadword 0 of the registration
  std::uint64_t physical = 0;           // quadword 32 (a shared region: its parent's)
  std::optional<std::uint32_t> parent;  // a shared region: the index of the region it shares
  std::uint64_t header = 0;             // the last allocate or register's header
  bool virtual_based = false;           // tagged offsets are addresses (from `address`), not offsets
  bool invalidated = false;             // a local invalidate or a send with invalidate took it
  std::uint32_t binds = 0;              // a window: binds, fast registers of a region
};

// A send WQE as the engine ran it, or a receive it filled.
struct Lan40gPeWork {
  std::uint32_t qp = 0;
  std::uint32_t slot = 0;  // its first quantum (a receive: its WQE)
  std::uint32_t opcode = 0;
  std::uint32_t quanta = 1;
  std::uint64_t bytes = 0;
  std::uint16_t major = 0;  // an error CQE's codes
  std::uint16_t minor = 0;
  bool receive = false;
  std::optional<std::uint32_t> srq = std::nullopt;  // a receive the QP's SRQ gave
  bool operator==(const Lan40gPeWork&) const = default;
};

// What a push doorbell found in the push area.
struct Lan40gPePush {
  std::uint32_t qp = 0;
  std::array<std::uint64_t, lan40g::kPushAreaBytes / 8> area{};
};

// A multicast group's context as its last command read it.
struct Lan40gPeMulticast {
  std::uint32_t opcode = 0;
  std::uint64_t context_address = 0;
  std::array<std::uint64_t, 8> context{};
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
  // By send WQE opcode: the WQE is not run and completes (signaled or not)
  // with the error bit and these codes (major << 16 | minor, 8 bits each).
  std::map<std::uint32_t, std::uint32_t> wqe_errors = {};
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
  // The opcodes of the commands in `log`, in order.
  std::vector<std::uint32_t> opcodes() const;
  // The objects the commands keep (null or empty where there are none).
  const Lan40gPeCq* cq(std::uint32_t id) const;
  const std::map<std::uint32_t, Lan40gPeQp>& qps() const { return qps_; }
  const Lan40gPeQp* qp(std::uint32_t id) const;
  const std::map<std::uint32_t, Lan40gPeSrq>& srqs() const { return srqs_; }
  const std::map<std::uint32_t, Lan40gPeArpEntry>& arp() const { return arp_; }
  const std::map<std::uint32_t, Lan40gPeLocalIp>& local_ips() const { return local_ips_; }
  const std::set<std::uint32_t>& apbvt() const { return apbvt_; }
  const std::vector<Lan40gPeQuadHash>& quad_hash() const { return quad_hash_; }
  const std::map<std::uint32_t, Lan40gPeStag>& stags() const { return stags_; }
  const Lan40gPeStag* stag(std::uint32_t index) const;
  // Work the QPs did (logged only once `work.logging` is set), pushes,
  // multicast contexts and address-vector commands (the last one per
  // index: its quadwords 0-56).
  EventLog<Lan40gPeWork> work;
  EventLog<Lan40gPePush> pushes;
  const std::map<std::uint32_t, Lan40gPeMulticast>& multicast() const { return multicast_; }
  const std::map<std::uint32_t, std::array<std::uint64_t, 8>>& address_vectors() const { return address_vectors_; }
  // Wakes a QP as its doorbell does.
  void WakeQp(std::uint32_t id);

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
    Lan40gPeCq info;
    std::unique_ptr<CompletionQueue> ring;
  };
  // A QP's rings as the engine walks them.
  struct QpRings {
    explicit QpRings(QueueMemory& memory);
    WorkQueue sq;  // 32-byte quanta
    WorkQueue rq;  // the context's receive WQEs
  };
  // What one WQE came to.
  struct Outcome {
    std::uint64_t bytes = 0;
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    bool error() const { return major != 0 || minor != 0; }
  };
  // lan40g_pe_work.cpp
  void PlaceQpRings(std::uint32_t id, const Lan40gPeQp& qp);
  void PlaceSrqRing(std::uint32_t id, const Lan40gPeSrq& srq);
  void RunWqe(std::uint32_t id, const WorkEntry& entry);
  Outcome RunWqeBody(Lan40gPeQp& qp, std::uint32_t id, const WorkEntry& entry);
  Outcome Send(Lan40gPeQp& qp, std::uint32_t id, const WorkEntry& entry);
  Outcome RdmaWrite(Lan40gPeQp& qp, const WorkEntry& entry);
  Outcome RdmaRead(Lan40gPeQp& qp, const WorkEntry& entry);
  Outcome Bind(Lan40gPeQp& qp, const WorkEntry& entry);
  Outcome FastRegister(Lan40gPeQp& qp, const WorkEntry& entry);
  Outcome Invalidate(std::uint32_t pd, std::uint32_t tag);
  // The data of a send or an RDMA write, each fragment's STag checked for
  // `pd`; false with the reason in `out` when one is refused. Deliver moves
  // it into `to`, as much as reaches it.
  struct Source;
  bool Gather(const WorkEntry& entry, std::uint32_t pd, Source& source, Outcome& out);
  std::uint64_t Deliver(const Source& source, std::span<const DataSegment> to, bool* faulted);
  // The physical address of [offset, offset + length) of the region or
  // window `tag` names, checked for `pd` and the remote `right` (a bit of
  // the rights field; 0: none needed); none with the reason in `out`.
  std::optional<std::uint64_t> Reach(std::uint32_t tag, std::uint32_t pd, std::uint64_t offset, std::uint64_t length,
                                     std::uint32_t right, Outcome& out);
  Lan40gPeStag* FindStag(std::uint32_t tag);
  std::optional<std::uint32_t> StagIndex(std::uint32_t tag) const;
  std::optional<std::uint32_t> Peer(std::uint32_t id, const Lan40gPeQp& qp) const;
  bool Complete(std::uint32_t cq, std::span<const std::uint8_t> cqe);
  void Armed(std::uint32_t cq);
  void PushRung(std::uint32_t qp);
  Result Multicast(const WorkEntry& entry);
  Result AddressVector(const WorkEntry& entry);
  bool Enabled() const;
  void ContextWritten();
  void Start(std::uint64_t context);
  void Stop();
  void Execute(const WorkEntry& entry);
  Result Run(const WorkEntry& entry);
  static std::optional<Lan40gPeCq> CqFields(const WorkEntry& entry);
  void PlaceCq(Cq& cq);
  Result CreateCq(const WorkEntry& entry);
  Result ModifyCq(const WorkEntry& entry);
  Result DestroyCq(const WorkEntry& entry);
  // lan40g_pe_queues.cpp
  Result CreateQp(const WorkEntry& entry);
  Result ModifyQp(const WorkEntry& entry);
  Result DestroyQp(const WorkEntry& entry);
  Result FlushQp(const WorkEntry& entry);
  Result UploadContext(const WorkEntry& entry);
  Result SuspendQp(const WorkEntry& entry, bool suspend);
  Result ReadQpContext(std::uint64_t address, Lan40gPeQp& qp);
  Result CreateSrq(const WorkEntry& entry);
  Result ModifySrq(const WorkEntry& entry);
  Result DestroySrq(const WorkEntry& entry);
  // lan40g_pe_tables.cpp
  Result ManageArp(const WorkEntry& entry);
  Result AllocateLocalIp(const WorkEntry& entry);
  Result ManageLocalIp(const WorkEntry& entry);
  Result ManageApbvt(const WorkEntry& entry);
  Result ManageQuadHash(const WorkEntry& entry);
  // lan40g_pe_stags.cpp
  Result AllocateStag(const WorkEntry& entry);
  Result RegisterMr(const WorkEntry& entry);
  Result RegisterSharedMr(const WorkEntry& entry);
  Result QueryStag(const WorkEntry& entry);
  Result DeallocateStag(const WorkEntry& entry);
  Result CreateCeq(const WorkEntry& entry);
  Result DestroyCeq(const WorkEntry& entry);
  Result CreateAeq(const WorkEntry& entry);
  Result DestroyAeq(const WorkEntry& entry);
  Result QueryFpm(const WorkEntry& entry);
  Result CommitFpm(const WorkEntry& entry);
  void Complete(const WorkEntry& entry, const Result& result);
  void DropQueues();  // and every object and table entry the commands made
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
  std::map<std::uint32_t, Lan40gPeQp> qps_;
  std::map<std::uint32_t, Lan40gPeSrq> srqs_;
  std::map<std::uint32_t, Lan40gPeArpEntry> arp_;
  std::map<std::uint32_t, Lan40gPeLocalIp> local_ips_;
  std::set<std::uint32_t> apbvt_;
  std::vector<Lan40gPeQuadHash> quad_hash_;
  std::map<std::uint32_t, Lan40gPeStag> stags_;
  std::map<std::uint32_t, std::unique_ptr<QpRings>> qp_rings_;
  std::map<std::uint32_t, std::unique_ptr<WorkQueue>> srq_rings_;
  std::map<std::uint32_t, Lan40gPeMulticast> multicast_;
  std::map<std::uint32_t, std::array<std::uint64_t, 8>> address_vectors_;
};

}  // namespace sim
