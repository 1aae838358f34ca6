// The posted mailbox operations against another side that answers at once,
// late or never: what they call, what they return and how long they wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_mbx.h"

namespace lan1g_test {
namespace {

constexpr std::uint32_t kNever = 0xFFFFFFFF;

// The other side of the mailbox: a flag shows after `answers_after` checks
// that find nothing. Every call is logged with the virtual time it came at.
struct OtherSide {
  const sim::Clock* clock = nullptr;
  std::uint64_t start = 0;
  std::uint32_t answers_after = 0;
  std::uint32_t checks = 0;
  std::int32_t transfer_status = LAN1G_SUCCESS;
  std::vector<std::string> calls;

  void Log(const char* what) {
    calls.push_back(std::string(what) + "@" + std::to_string((clock->Now() - start) / sim::kMicrosecond));
  }
  std::int32_t Check(const char* what) {
    Log(what);
    return checks++ < answers_after ? LAN1G_ERR_MBX : LAN1G_SUCCESS;
  }
};
OtherSide* gSide = nullptr;

std::int32_t CheckForMsg(lan1g_hw*, std::uint16_t) { return gSide->Check("msg?"); }
std::int32_t CheckForAck(lan1g_hw*, std::uint16_t) { return gSide->Check("ack?"); }
std::int32_t Read(lan1g_hw*, std::uint32_t* message, std::uint16_t size, std::uint16_t) {
  gSide->Log("read");
  for (std::uint16_t i = 0; i < size; ++i) message[i] = 0xA0 + i;
  return gSide->transfer_status;
}
std::int32_t Write(lan1g_hw*, std::uint32_t*, std::uint16_t, std::uint16_t) {
  gSide->Log("write");
  return gSide->transfer_status;
}

// A virtual function's mailbox after reset: 2000 rounds 500 µs apart.
class Lan1gMbx : public Lan1gAdapterTest {
 protected:
  Lan1gMbx() {
    side_.clock = &machine_.clock;
    gSide = &side_;
    lan1g_init_mbx_ops_generic(&hw_);
    hw_.mbx.ops.read = Read;
    hw_.mbx.ops.write = Write;
    hw_.mbx.ops.check_for_msg = CheckForMsg;
    hw_.mbx.ops.check_for_ack = CheckForAck;
    hw_.mbx.timeout = 2000;
    hw_.mbx.usec_delay = 500;
    hw_.mbx.size = 16;
  }
  ~Lan1gMbx() override { gSide = nullptr; }
  void Begin() {
    side_.checks = 0;
    side_.calls.clear();
    side_.start = machine_.clock.Now();
  }
  std::uint64_t Elapsed() const { return (machine_.clock.Now() - side_.start) / sim::kMicrosecond; }

  OtherSide side_;
};

using Calls = std::vector<std::string>;

TEST_F(Lan1gMbx, GenericFillerAndSetUpInstallThePostedOperations) {
  hw_ = {};
  lan1g_init_mbx_ops_generic(&hw_);
  EXPECT_EQ(hw_.mbx.ops.read_posted, lan1g_read_posted_mbx);
  EXPECT_EQ(hw_.mbx.ops.write_posted, lan1g_write_posted_mbx);
  hw_ = {};
  hw_.back = adapter_;
  hw_.hw_addr = 0x1000;
  hw_.device_id = 0x1010;
  ASSERT_EQ(lan1g_setup_init_funcs(&hw_, false), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.mbx.ops.read_posted, lan1g_read_posted_mbx);
  EXPECT_EQ(hw_.mbx.ops.write_posted, lan1g_write_posted_mbx);
}

struct PostedCase {
  const char* name;
  std::uint32_t timeout;
  std::uint32_t answers_after;
  std::int32_t status;
  Calls calls;
  std::uint32_t timeout_after;
};

TEST_F(Lan1gMbx, PostedReadWaitsForTheMessage) {
  const PostedCase cases[] = {
      {"message waiting", 2000, 0, LAN1G_SUCCESS, {"msg?@0", "read@0"}, 2000},
      {"message after three empty checks", 2000, 3, LAN1G_SUCCESS,
       {"msg?@0", "msg?@500", "msg?@1000", "msg?@1500", "read@1500"}, 2000},
      {"message on the last round", 3, 2, LAN1G_SUCCESS, {"msg?@0", "msg?@500", "msg?@1000", "read@1000"}, 3},
      {"no message within three rounds", 3, kNever, LAN1G_ERR_MBX, {"msg?@0", "msg?@500", "msg?@1000"}, 0},
      {"one round asks once and never waits", 1, kNever, LAN1G_ERR_MBX, {"msg?@0"}, 0},
      {"no time-out", 0, 0, LAN1G_ERR_MBX, {}, 0},
  };
  for (const PostedCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mbx.timeout = c.timeout;
    side_.answers_after = c.answers_after;
    Begin();
    std::uint32_t message[4] = {};
    EXPECT_EQ(lan1g_read_posted_mbx(&hw_, message, 4, 0), c.status);
    EXPECT_EQ(side_.calls, c.calls);
    EXPECT_EQ(hw_.mbx.timeout, c.timeout_after);
    EXPECT_EQ(message[3], c.status == LAN1G_SUCCESS ? 0xA3u : 0u);
  }
  // The slot route the module uses reaches the same operation.
  hw_.mbx.timeout = 2000;
  side_.answers_after = 1;
  Begin();
  std::uint32_t word = 0;
  EXPECT_EQ(hw_.mbx.ops.read_posted(&hw_, &word, 1, 0), LAN1G_SUCCESS);
  EXPECT_EQ(side_.calls, (Calls{"msg?@0", "msg?@500", "read@500"}));
}

TEST_F(Lan1gMbx, PostedWriteWaitsForTheAcknowledgement) {
  const PostedCase cases[] = {
      {"acknowledged at once", 2000, 0, LAN1G_SUCCESS, {"write@0", "ack?@0"}, 2000},
      {"acknowledged late", 2000, 2, LAN1G_SUCCESS, {"write@0", "ack?@0", "ack?@500", "ack?@1000"}, 2000},
      {"never acknowledged", 2, kNever, LAN1G_ERR_MBX, {"write@0", "ack?@0", "ack?@500"}, 0},
      // Nothing is sent that could not be waited for.
      {"no time-out", 0, 0, LAN1G_ERR_MBX, {}, 0},
  };
  for (const PostedCase& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mbx.timeout = c.timeout;
    side_.answers_after = c.answers_after;
    Begin();
    std::uint32_t message[2] = {1, 2};
    EXPECT_EQ(lan1g_write_posted_mbx(&hw_, message, 2, 0), c.status);
    EXPECT_EQ(side_.calls, c.calls);
    EXPECT_EQ(hw_.mbx.timeout, c.timeout_after);
  }
}

// A side that never answered is not waited for again: the time-out it used
// up makes the next posted operations fail at once.
TEST_F(Lan1gMbx, ASilentSideIsNotWaitedForTwice) {
  hw_.mbx.timeout = 2000;
  side_.answers_after = kNever;
  Begin();
  std::uint32_t word = 7;
  EXPECT_EQ(lan1g_write_posted_mbx(&hw_, &word, 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(side_.checks, 2000u);
  // 1999 waits between the rounds and none after the last (each request
  // to the driver costs a little virtual time of its own).
  EXPECT_GE(Elapsed(), 1999u * 500u);
  EXPECT_LT(Elapsed(), 2000u * 500u);
  Begin();
  EXPECT_EQ(lan1g_write_posted_mbx(&hw_, &word, 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_read_posted_mbx(&hw_, &word, 1, 0), LAN1G_ERR_MBX);
  EXPECT_TRUE(side_.calls.empty());
  EXPECT_EQ(Elapsed(), 0u);
}

// Missing slots and failing transfers: the operation's own answer, with no
// poll where the transfer did not happen.
TEST_F(Lan1gMbx, MissingSlotsAndFailedTransfers) {
  std::uint32_t word = 0;
  side_.transfer_status = LAN1G_ERR_MBX;  // e.g. the lock not obtained
  Begin();
  EXPECT_EQ(lan1g_write_posted_mbx(&hw_, &word, 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(side_.calls, (Calls{"write@0"}));
  Begin();
  EXPECT_EQ(lan1g_read_posted_mbx(&hw_, &word, 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(side_.calls, (Calls{"msg?@0", "read@0"}));
  EXPECT_EQ(hw_.mbx.timeout, 2000u);

  side_.transfer_status = LAN1G_SUCCESS;
  hw_.mbx.ops.read = nullptr;
  hw_.mbx.ops.write = nullptr;
  Begin();
  EXPECT_EQ(lan1g_read_posted_mbx(&hw_, &word, 1, 0), LAN1G_ERR_MBX);
  EXPECT_EQ(lan1g_write_posted_mbx(&hw_, &word, 1, 0), LAN1G_ERR_MBX);
  EXPECT_TRUE(side_.calls.empty());

  // Without a check there is nothing to wait for.
  hw_.mbx.ops.read = Read;
  hw_.mbx.ops.write = Write;
  hw_.mbx.ops.check_for_msg = nullptr;
  hw_.mbx.ops.check_for_ack = nullptr;
  Begin();
  EXPECT_EQ(lan1g_read_posted_mbx(&hw_, &word, 1, 0), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_write_posted_mbx(&hw_, &word, 1, 0), LAN1G_SUCCESS);
  EXPECT_EQ(side_.calls, (Calls{"read@0", "write@0"}));
}

TEST_F(Lan1gMbx, PollsTraceTheirEntry) {
  HwlSetDebugMask(LAN1G_TRACE_ENTRY);
  side_.answers_after = 0;
  std::uint32_t word = 0;
  ClearTrace();
  ASSERT_EQ(lan1g_read_posted_mbx(&hw_, &word, 1, 0), LAN1G_SUCCESS);
  ASSERT_EQ(lan1g_write_posted_mbx(&hw_, &word, 1, 0), LAN1G_SUCCESS);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"00010000 Entering lan1g_read_posted_mbx\n",
                                               "00010000 Entering lan1g_poll_for_msg\n",
                                               "00010000 Entering lan1g_write_posted_mbx\n",
                                               "00010000 Entering lan1g_poll_for_ack\n"}));
}

}  // namespace
}  // namespace lan1g_test
