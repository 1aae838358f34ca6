// Work requests and completions end to end, through the public headers as a
// caller uses them: two connections with swapped ports on one brought-up
// engine (the model's), a send posted on one landing in a receive posted on
// the other, each side's completion polled; the posts refused before
// anything reaches the rings; a refusal of the verbs layer reported as such.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_rdma.h"
#include "shared/rdma40g/rdma40g_qp.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/statuses.h"

namespace lan40g_test::verbs {
namespace {

constexpr std::uint8_t kMacA[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr std::uint8_t kMacB[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
constexpr std::uint32_t kIpA = 0xC0A80001;
constexpr std::uint32_t kIpB = 0xC0A80002;
constexpr std::uint32_t kStagA = 0x100;
constexpr std::uint32_t kStagB = 0x200;
constexpr std::uint32_t kRegionBytes = 256;
constexpr std::uint32_t kAllRights = 0x1F;
constexpr std::uint32_t kReceiveWqes = 32;      // a connection's receive ring
constexpr std::uint32_t kCqEntries = 32;        // a connection's CQ
constexpr std::uint32_t kSendError = 0x020005;  // what the engine fails a send with: major 2, minor 5

class Rdma40gVerbs : public Lan40gControllerTest {
 protected:
  // The engine up with connections A and B, each with a region in its own
  // protection domain.
  void Connect() {
    pe_ = sim::Lan40gPeSettings{};
    Fit();
    Open();
    ASSERT_EQ(_HwlLan40gInitializeProtocolEngine(adapter_, 0, 1), HWL_SUCCESS);
    const HwlIwarpResourceRequest request_a = Request(false);
    const HwlIwarpResourceRequest request_b = Request(true);
    ASSERT_EQ(_HwlLan40gInitializeIwarpResources(adapter_, &request_a, &a_), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gInitializeIwarpResources(adapter_, &request_b, &b_), HWL_SUCCESS);
    ASSERT_EQ(
        _HwlLan40gRegisterPeSteeringTag(adapter_, &a_.ProtectionDomain, kStagA, kRegionBytes, kAllRights, &region_a_),
        HWL_SUCCESS);
    ASSERT_EQ(
        _HwlLan40gRegisterPeSteeringTag(adapter_, &b_.ProtectionDomain, kStagB, kRegionBytes, kAllRights, &region_b_),
        HWL_SUCCESS);
    WatchTrace();
  }
  // Everything back, the engine down, nothing left.
  void Disconnect() {
    EXPECT_EQ(_HwlLan40gFreePeSteeringTag(adapter_, &region_a_), HWL_SUCCESS);
    EXPECT_EQ(_HwlLan40gFreePeSteeringTag(adapter_, &region_b_), HWL_SUCCESS);
    EXPECT_EQ(_HwlLan40gFreeIwarpResources(adapter_, &a_), HWL_SUCCESS);
    EXPECT_EQ(_HwlLan40gFreeIwarpResources(adapter_, &b_), HWL_SUCCESS);
    EXPECT_EQ(_HwlLan40gDestroyPeControlQueuePair(adapter_), HWL_SUCCESS);
    Close();
    ExpectNothingHeld();
  }

  // Connection A, or B with the ports and addresses the other way round.
  static HwlIwarpResourceRequest Request(bool b) {
    HwlIwarpResourceRequest request{};
    request.LocalMac = b ? kMacB : kMacA;
    request.ArpIndex = b ? 2 : 1;
    request.LocalIpv4 = b ? kIpB : kIpA;
    request.RemoteIpv4 = b ? kIpA : kIpB;
    request.LocalPort = b ? 6000 : 5000;
    request.RemotePort = b ? 5000 : 6000;
    request.PdId = b ? 2 : 1;
    request.QpId = b ? 2 : 1;
    request.CqId = b ? 2 : 1;
    return request;
  }

  // Sends fail in the engine from here on (or run again).
  void FailSends(bool fail) {
    auto& errors = nic_->pe()->faults.wqe_errors;
    if (fail) {
      errors[RDMA40G_OP_SEND] = kSendError;
    } else {
      errors.clear();
    }
  }
  // Every completion the connection's CQ gives until it answers empty.
  static std::vector<HwlIwarpCompletion> PollUntilEmpty(HwlIwarpResources& resources) {
    std::vector<HwlIwarpCompletion> polled;
    for (;;) {
      HwlIwarpCompletion completion{};
      const HWL_STATUS answer = _HwlLan40gGetWorkQueueCompletion(&resources, &completion);
      if (answer != HWL_SUCCESS) {
        EXPECT_EQ(answer, status::kInitializationFailed);
        return polled;
      }
      polled.push_back(completion);
      if (polled.size() > 4 * kCqEntries) {
        ADD_FAILURE() << "the CQ never empties";
        return polled;
      }
    }
  }
  // How many sends of `region` the connection takes before one is refused
  // with "Resource is unavailable" (any other refusal fails the test).
  static std::uint32_t SendsTaken(HwlIwarpMemoryRegion& region, HwlIwarpResources& resources, std::uint64_t id) {
    for (std::uint32_t taken = 0; taken <= kCqEntries; ++taken) {
      const HWL_STATUS answer = _HwlLan40gPostWorkRequestToIwarpSendQueue(&region, &resources, id + taken);
      if (answer != HWL_SUCCESS) {
        EXPECT_EQ(answer, status::kResourceIsUnavailable);
        return taken;
      }
    }
    ADD_FAILURE() << "more posts taken than the CQ holds";
    return kCqEntries + 1;
  }

  // Where the connection's rings stand: the send and receive heads.
  static std::vector<std::uint32_t> Heads(HwlIwarpResources& resources) {
    const rdma40g_qp_uk& qp = reinterpret_cast<rdma40g_qp*>(resources.QueuePair.Record)->qp_uk;
    return {qp.sq_ring.head, qp.rq_ring.head};
  }

  HwlIwarpResources a_{};
  HwlIwarpResources b_{};
  HwlIwarpMemoryRegion region_a_{};
  HwlIwarpMemoryRegion region_b_{};
};

// A message sent on A lands in the receive posted on B: B's completion is
// a receive (type 7) of the region's bytes with B's work request ID and QP,
// A's a send (type 3) with its own. Each completion is polled once: the
// next poll of a CQ with nothing new is refused after tracing the verbs
// layer's -32. The same in driver mode, where the engine's rings, queue
// entries and the regions are the kernel's and reached through the driver.
TEST_F(Rdma40gVerbs, ASendOnOneConnectionLandsInTheOthersReceive) {
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    UseAccessMode(mode);
    Connect();
    std::vector<std::uint8_t> message(kRegionBytes);
    for (std::uint32_t i = 0; i < kRegionBytes; ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 1);
    HwlCopyToMappedMemory(region_a_.Buffer, message.data(), kRegionBytes);

    ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&region_b_, &b_, 0xB1), HWL_SUCCESS);
    ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA1), HWL_SUCCESS);

    HwlIwarpCompletion received{};
    ASSERT_EQ(_HwlLan40gGetWorkQueueCompletion(&b_, &received), HWL_SUCCESS);
    EXPECT_EQ(received.OperationType, HWL_RDMA_COMPLETION_RECEIVE);
    EXPECT_EQ(received.OperationType, 7);
    EXPECT_EQ(received.BytesTransferred, kRegionBytes);
    EXPECT_EQ(received.WorkRequestId, 0xB1u);
    EXPECT_EQ(received.QueuePair, &b_.QueuePair);
    EXPECT_EQ(received.Error, 0);
    EXPECT_EQ(received.ErrorStatus, 0u);
    std::vector<std::uint8_t> landed(kRegionBytes);
    HwlCopyFromMappedMemory(landed.data(), region_b_.Buffer, kRegionBytes);
    EXPECT_EQ(landed, message);

    HwlIwarpCompletion sent{};
    ASSERT_EQ(_HwlLan40gGetWorkQueueCompletion(&a_, &sent), HWL_SUCCESS);
    EXPECT_EQ(sent.OperationType, HWL_RDMA_COMPLETION_SEND);
    EXPECT_EQ(sent.OperationType, 3);
    EXPECT_EQ(sent.WorkRequestId, 0xA1u);
    EXPECT_EQ(sent.QueuePair, &a_.QueuePair);
    EXPECT_EQ(sent.Error, 0);

    // Nothing new on either side: refused, the record as it was.
    (void)TakeTrace();
    HwlIwarpCompletion none = sent;
    EXPECT_EQ(_HwlLan40gGetWorkQueueCompletion(&a_, &none), status::kInitializationFailed);
    EXPECT_TRUE(Traced(TakeTrace(), "iw_cq_poll_completion returned error 0xffffffe0 \n"));
    EXPECT_EQ(std::memcmp(&none, &sent, sizeof(none)), 0);
    EXPECT_EQ(_HwlLan40gGetWorkQueueCompletion(&b_, &none), status::kInitializationFailed);
    Disconnect();
  }
}

// Posts refused before anything reaches a ring: a region of the other
// connection's protection domain, a connection without its QP or CQ, a
// freed region, missing records; and what the verbs layer refuses (a QP
// record it does not recognise, a full receive queue), traced and answered
// "Initialization Failed" rather than success. One set-up serves every row;
// after each, both connections' rings stand where they stood and no
// completion came.
TEST_F(Rdma40gVerbs, RefusedPostsPostNothing) {
  Connect();
  HwlIwarpResources no_qp = a_;
  std::memset(&no_qp.QueuePair, 0, sizeof(no_qp.QueuePair));
  HwlIwarpResources no_cq = a_;
  std::memset(&no_cq.CompletionQueue, 0, sizeof(no_cq.CompletionQueue));
  HwlIwarpResources unsigned_qp = a_;
  reinterpret_cast<rdma40g_qp*>(unsigned_qp.QueuePair.Record)->qp_uk.signature = 0;
  HwlIwarpMemoryRegion freed{};
  HwlIwarpCompletion completion{};

  using Post = HWL_STATUS (*)(HwlIwarpMemoryRegion*, HwlIwarpResources*, std::uint64_t);
  const Post send = _HwlLan40gPostWorkRequestToIwarpSendQueue;
  const Post receive = _HwlLan40gPostWorkRequestToIwarpReceiveQueue;
  struct Case {
    const char* name;
    Post post;  // none: a poll of `resources`
    HwlIwarpMemoryRegion* region;
    HwlIwarpResources* resources;
    HWL_STATUS expected;
    const char* trace;  // what the refusal traced, if anything
  };
  const Case cases[] = {
      {"send, B's region on A", send, &region_b_, &a_, status::kProtectionDomainMismatch, nullptr},
      {"receive, A's region on B", receive, &region_a_, &b_, status::kProtectionDomainMismatch, nullptr},
      {"send without QP", send, &region_a_, &no_qp, status::kFeatureNotEnabledInHw, nullptr},
      {"receive without QP", receive, &region_a_, &no_qp, status::kFeatureNotEnabledInHw, nullptr},
      {"send without CQ", send, &region_a_, &no_cq, status::kFeatureNotEnabledInHw, nullptr},
      {"receive without CQ", receive, &region_a_, &no_cq, status::kFeatureNotEnabledInHw, nullptr},
      {"poll without CQ", nullptr, nullptr, &no_cq, status::kFeatureNotEnabledInHw, nullptr},
      {"send of a freed region", send, &freed, &a_, status::kFeatureNotEnabledInHw, nullptr},
      {"send without region", send, nullptr, &a_, HWL_INVALID_PARAMETER, nullptr},
      {"receive without resources", receive, &region_a_, nullptr, HWL_INVALID_PARAMETER, nullptr},
      {"poll without resources", nullptr, nullptr, nullptr, HWL_INVALID_PARAMETER, nullptr},
      {"send on an unsigned QP", send, &region_a_, &unsigned_qp, status::kInitializationFailed,
       "iw_send returned error 0xffffffed \n"},
      {"receive on an unsigned QP", receive, &region_a_, &unsigned_qp, status::kInitializationFailed,
       "iw_post_receive returned error 0xffffffed \n"},
  };
  const std::vector<std::uint32_t> heads_a = Heads(a_);
  const std::vector<std::uint32_t> heads_b = Heads(b_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)TakeTrace();
    const HWL_STATUS answer = c.post != nullptr ? c.post(c.region, c.resources, 0x77)
                                                : _HwlLan40gGetWorkQueueCompletion(c.resources, &completion);
    EXPECT_EQ(answer, c.expected);
    if (c.trace != nullptr) EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    EXPECT_EQ(Heads(a_), heads_a);
    EXPECT_EQ(Heads(b_), heads_b);
  }
  EXPECT_EQ(_HwlLan40gGetWorkQueueCompletion(&a_, &completion), status::kInitializationFailed);
  EXPECT_EQ(_HwlLan40gGetWorkQueueCompletion(&b_, &completion), status::kInitializationFailed);

  // A full receive queue refuses the next receive the same way: a ring of
  // 32 holds 31, the 32nd is traced with the verbs layer's -30, and the
  // ring stays as it was.
  for (std::uint32_t i = 1; i < kReceiveWqes; ++i) {
    ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&region_b_, &b_, i), HWL_SUCCESS) << i;
  }
  const std::vector<std::uint32_t> full = Heads(b_);
  (void)TakeTrace();
  EXPECT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&region_b_, &b_, kReceiveWqes), status::kInitializationFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "iw_post_receive returned error 0xffffffe2 \n"));
  EXPECT_EQ(Heads(b_), full);
  Disconnect();
}

// A connection's CQ holds 32 completions and the engine would write a 33rd
// over an unread one: while 32 posts, sends and receives alike, wait for
// their completions to be polled, the next post is refused with "Resource
// is unavailable" and reaches no ring. Every completion owed is then
// polled in order, and a post after the polls is taken and completes.
TEST_F(Rdma40gVerbs, APostTheCompletionQueueCouldNotHoldIsRefused) {
  Connect();
  // B's receives take A's first 31 sends; A's 32nd finds none and fails.
  for (std::uint32_t i = 0; i < kReceiveWqes - 1; ++i) {
    ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&region_b_, &b_, 0xB00 + i), HWL_SUCCESS) << i;
  }
  for (std::uint32_t i = 0; i < kCqEntries; ++i) {
    ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA00 + i), HWL_SUCCESS) << i;
  }
  // B owes 31 receives: one send of its own (to A, which has no receive)
  // fills its CQ.
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_b_, &b_, 0xBFF), HWL_SUCCESS);

  using Post = HWL_STATUS (*)(HwlIwarpMemoryRegion*, HwlIwarpResources*, std::uint64_t);
  struct Refusal {
    const char* name;
    Post post;
    HwlIwarpMemoryRegion* region;
    HwlIwarpResources* resources;
  };
  const Refusal refusals[] = {
      {"send on A", _HwlLan40gPostWorkRequestToIwarpSendQueue, &region_a_, &a_},
      {"receive on A", _HwlLan40gPostWorkRequestToIwarpReceiveQueue, &region_a_, &a_},
      {"send on B", _HwlLan40gPostWorkRequestToIwarpSendQueue, &region_b_, &b_},
  };
  const std::vector<std::uint32_t> heads_a = Heads(a_);
  const std::vector<std::uint32_t> heads_b = Heads(b_);
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.post(r.region, r.resources, 0x77), status::kResourceIsUnavailable);
  }
  EXPECT_EQ(Heads(a_), heads_a);
  EXPECT_EQ(Heads(b_), heads_b);

  // Every completion owed, in order, the last of each side the one that
  // found no receive; then nothing.
  struct Side {
    const char* name;
    HwlIwarpResources* resources;
    std::uint64_t first;  // work request ID of the first completion
    std::uint8_t type;    // of all but the last
    std::uint64_t last;
  };
  const Side sides[] = {
      {"A", &a_, 0xA00, HWL_RDMA_COMPLETION_SEND, 0xA00 + kCqEntries - 1},
      {"B", &b_, 0xB00, HWL_RDMA_COMPLETION_RECEIVE, 0xBFF},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    for (std::uint32_t i = 0; i < kCqEntries; ++i) {
      SCOPED_TRACE(i);
      HwlIwarpCompletion completion{};
      ASSERT_EQ(_HwlLan40gGetWorkQueueCompletion(side.resources, &completion), HWL_SUCCESS);
      const bool last = i + 1 == kCqEntries;
      EXPECT_EQ(completion.WorkRequestId, last ? side.last : side.first + i);
      EXPECT_EQ(completion.OperationType, last ? HWL_RDMA_COMPLETION_SEND : side.type);
      EXPECT_EQ(completion.Error != 0, last);
    }
    HwlIwarpCompletion none{};
    EXPECT_EQ(_HwlLan40gGetWorkQueueCompletion(side.resources, &none), status::kInitializationFailed);
  }

  // The room the polls made takes the next post, and its completion comes.
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&region_b_, &b_, 0xB77), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA77), HWL_SUCCESS);
  HwlIwarpCompletion completion{};
  ASSERT_EQ(_HwlLan40gGetWorkQueueCompletion(&a_, &completion), HWL_SUCCESS);
  EXPECT_EQ(completion.WorkRequestId, 0xA77u);
  EXPECT_EQ(completion.Error, 0);
  ASSERT_EQ(_HwlLan40gGetWorkQueueCompletion(&b_, &completion), HWL_SUCCESS);
  EXPECT_EQ(completion.WorkRequestId, 0xB77u);
  EXPECT_EQ(completion.BytesTransferred, kRegionBytes);
  Disconnect();
}

// Sends the engine fails: an error's completion stands for the sends behind
// it too, and each completion polled is room for one more post. With 32
// owed one poll lets one post in; polling until the CQ is empty reports
// every send once, in order, with the engine's codes, and leaves room for
// 32 posts again.
TEST_F(Rdma40gVerbs, EachPolledCompletionOfAFailedSendIsRoomForAPost) {
  Connect();
  FailSends(true);
  for (std::uint32_t i = 0; i < kCqEntries; ++i) {
    ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA00 + i), HWL_SUCCESS) << i;
  }
  EXPECT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xAFF), status::kResourceIsUnavailable);
  HwlIwarpCompletion oldest{};
  ASSERT_EQ(_HwlLan40gGetWorkQueueCompletion(&a_, &oldest), HWL_SUCCESS);
  EXPECT_EQ(oldest.WorkRequestId, 0xA00u);
  EXPECT_EQ(oldest.Error, 1);
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA00 + kCqEntries), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xAFF), status::kResourceIsUnavailable);

  const std::vector<HwlIwarpCompletion> polled = PollUntilEmpty(a_);
  ASSERT_EQ(polled.size(), kCqEntries);
  for (std::uint32_t i = 0; i < kCqEntries; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(polled[i].WorkRequestId, 0xA01u + i);
    EXPECT_EQ(polled[i].OperationType, HWL_RDMA_COMPLETION_SEND);
    EXPECT_EQ(polled[i].Error, 1);
    EXPECT_EQ(polled[i].MajorError, kSendError >> 16);
    EXPECT_EQ(polled[i].MinorError, kSendError & 0xFF);
  }
  EXPECT_EQ(SendsTaken(region_a_, a_, 0xA40), kCqEntries);
  EXPECT_EQ(PollUntilEmpty(a_).size(), kCqEntries);
  Disconnect();
}

// An error on a receive stands for the receives behind it, which no send
// had reached: the engine's own completions of them, when sends reach them
// later, name nothing outstanding. A poll passes over them (tracing each),
// so polling until the CQ answers empty takes them all and leaves room for
// 32 posts.
TEST_F(Rdma40gVerbs, APollPassesOverCompletionsAnErrorAlreadyReported) {
  Connect();
  HwlIwarpMemoryRegion small{};
  ASSERT_EQ(
      _HwlLan40gRegisterPeSteeringTag(adapter_, &b_.ProtectionDomain, 0x300, kRegionBytes / 2, kAllRights, &small),
      HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&small, &b_, 0xB00), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&region_b_, &b_, 0xB01), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpReceiveQueue(&region_b_, &b_, 0xB02), HWL_SUCCESS);
  // Too long for the first receive: both ends fail.
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA00), HWL_SUCCESS);
  const std::vector<HwlIwarpCompletion> run = PollUntilEmpty(b_);
  ASSERT_EQ(run.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(run[i].WorkRequestId, 0xB00u + i);
    EXPECT_EQ(run[i].Error, 1);
  }
  // The engine still holds the two receives behind the error: these sends
  // reach them.
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA01), HWL_SUCCESS);
  ASSERT_EQ(_HwlLan40gPostWorkRequestToIwarpSendQueue(&region_a_, &a_, 0xA02), HWL_SUCCESS);
  (void)TakeTrace();
  EXPECT_TRUE(PollUntilEmpty(b_).empty());
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Traced(trace, "iw_cq_poll_completion returned error 0xffffffc6 \n"));
  EXPECT_TRUE(Traced(trace, "iw_cq_poll_completion returned error 0xffffffe0 \n"));

  // A has no receive: B's sends fail, and all 32 are taken.
  EXPECT_EQ(SendsTaken(region_b_, b_, 0xB40), kCqEntries);
  EXPECT_EQ(PollUntilEmpty(b_).size(), kCqEntries);
  // A's error stands for its two sends behind it as well.
  const std::vector<HwlIwarpCompletion> sent = PollUntilEmpty(a_);
  ASSERT_EQ(sent.size(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].WorkRequestId, 0xA00u + i);
    EXPECT_EQ(sent[i].Error, 1);
  }
  EXPECT_EQ(_HwlLan40gFreePeSteeringTag(adapter_, &small), HWL_SUCCESS);
  Disconnect();
}

// Sends that fail in the engine, sends that land and sends that find no
// receive, and receives, on both connections, each CQ kept full for a few
// hundred steps: a post is refused exactly while 32 of its connection's
// posts are owed, the poll the refusal calls for always reports one, and
// every work request is reported once, in its queue's order (a send that
// failed with an error, a receive with the message's bytes). Polled until
// empty, a connection owes only the receives no send reached, and takes
// sends up to 32 with them.
TEST_F(Rdma40gVerbs, TheWindowHoldsAt32OwedThroughFailuresSuccessesAndReceives) {
  constexpr int kSteps = 600;
  constexpr std::size_t kMostReceives = 6;
  Connect();
  struct Send {
    std::uint64_t id;
    bool fails;
  };
  struct Side {
    const char* name;
    HwlIwarpResources* resources;
    HwlIwarpMemoryRegion* region;
    std::uint64_t next_id;
    std::deque<Send> sends;              // taken, not reported yet, in post order
    std::deque<std::uint64_t> receives;  // likewise
    std::size_t unreached = 0;           // receives no send has reached yet
    std::size_t owed() const { return sends.size() + receives.size(); }
  };
  Side sides[] = {{"A", &a_, &region_a_, 0xA0000, {}, {}}, {"B", &b_, &region_b_, 0xB0000, {}, {}}};
  // What a reported completion must be: the oldest of its queue.
  const auto check = [](Side& side, const HwlIwarpCompletion& completion) {
    if (completion.OperationType == HWL_RDMA_COMPLETION_RECEIVE) {
      ASSERT_FALSE(side.receives.empty()) << side.name << " " << completion.WorkRequestId;
      EXPECT_EQ(completion.WorkRequestId, side.receives.front());
      EXPECT_EQ(completion.Error, 0);
      EXPECT_EQ(completion.BytesTransferred, kRegionBytes);
      side.receives.pop_front();
      return;
    }
    ASSERT_EQ(completion.OperationType, HWL_RDMA_COMPLETION_SEND);
    ASSERT_FALSE(side.sends.empty()) << side.name << " " << completion.WorkRequestId;
    EXPECT_EQ(completion.WorkRequestId, side.sends.front().id);
    if (side.sends.front().fails) EXPECT_EQ(completion.Error, 1) << completion.WorkRequestId;
    side.sends.pop_front();
  };

  std::uint32_t random = 0x2545F491;
  const auto next = [&random](std::uint32_t n) {
    random = random * 1103515245 + 12345;
    return (random >> 16) % n;
  };
  int refusals = 0;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(step);
    Side& side = sides[next(2)];
    Side& peer = &side == &sides[0] ? sides[1] : sides[0];
    enum Action : std::uint32_t { kFailingSend, kSend, kReceive };
    auto action = static_cast<Action>(next(3));
    if (action == kReceive && side.receives.size() >= kMostReceives) action = kSend;
    const std::uint64_t id = side.next_id++;
    HWL_STATUS answer = HWL_SUCCESS;
    if (action == kReceive) {
      answer = _HwlLan40gPostWorkRequestToIwarpReceiveQueue(side.region, side.resources, id);
    } else {
      FailSends(action == kFailingSend);
      answer = _HwlLan40gPostWorkRequestToIwarpSendQueue(side.region, side.resources, id);
      FailSends(false);
    }
    if (side.owed() == kCqEntries) {
      ASSERT_EQ(answer, status::kResourceIsUnavailable) << side.name;
      ++refusals;
      HwlIwarpCompletion completion{};
      ASSERT_EQ(_HwlLan40gGetWorkQueueCompletion(side.resources, &completion), HWL_SUCCESS) << side.name;
      check(side, completion);
      if (HasFatalFailure()) return;
      continue;
    }
    ASSERT_EQ(answer, HWL_SUCCESS) << side.name << " owes " << side.owed();
    if (action == kReceive) {
      side.receives.push_back(id);
      ++side.unreached;
    } else {
      const bool lands = action == kSend && peer.unreached != 0;
      if (lands) --peer.unreached;
      side.sends.push_back({id, !lands});
    }
  }
  EXPECT_GT(refusals, kSteps / 4);

  for (Side& side : sides) {
    SCOPED_TRACE(side.name);
    for (const HwlIwarpCompletion& completion : PollUntilEmpty(*side.resources)) {
      check(side, completion);
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(side.sends.empty());
    EXPECT_EQ(side.receives.size(), side.unreached);
  }
  for (Side& side : sides) {
    SCOPED_TRACE(side.name);
    FailSends(true);
    EXPECT_EQ(SendsTaken(*side.region, *side.resources, side.next_id), kCqEntries - side.receives.size());
    FailSends(false);
    EXPECT_EQ(PollUntilEmpty(*side.resources).size(), kCqEntries - side.receives.size());
  }
  Disconnect();
}

}  // namespace
}  // namespace lan40g_test::verbs
