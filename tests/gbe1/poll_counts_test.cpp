// The gigabit module's waits poll as often as the hardware needs unless a
// test shortens them: every count's figure, once.
#include <gtest/gtest.h>

#include "adapters/module0/gbe1_polls.h"
#include "support/poll_counts.h"

namespace {

using Row = test::PollFigure<Gbe1PollCounts>;
constexpr Row kFigures[] = {
    {"indirect access", &Gbe1PollCounts::IndirectAccess, 50},
    {"EEPROM direct read", &Gbe1PollCounts::EepromDirectRead, 10000},
    {"EEPROM patch", &Gbe1PollCounts::EepromPatch, 100},
    {"shadow-RAM write", &Gbe1PollCounts::ShadowRamWrite, 100},
    {"OTP programming", &Gbe1PollCounts::OtpProgramming, 10},
    {"FLA erase", &Gbe1PollCounts::FlaErase, 100000},
    {"flash grant", &Gbe1PollCounts::FlashGrant, 10000},
    {"flash ownership", &Gbe1PollCounts::FlashOwnership, 10},
    {"software sequencing idle", &Gbe1PollCounts::SwSeqIdle, 5000},
    {"software sequencing short cycle", &Gbe1PollCounts::SwSeqShortCycle, 5000},
    {"software sequencing erase cycle", &Gbe1PollCounts::SwSeqEraseCycle, 15000000},
    {"strell PHY detection", &Gbe1PollCounts::StrellPhyDetect, 1000},
    {"plimsby loopback", &Gbe1PollCounts::PlimsbyLoopback, 10},
    {"SA engine", &Gbe1PollCounts::SaEngine, 1000},
    {"VF mailbox send", &Gbe1PollCounts::VfMailboxSend, 500},
    {"VF mailbox receive", &Gbe1PollCounts::VfMailboxReceive, 501},
    {"PF mailbox receive", &Gbe1PollCounts::PfMailboxReceive, 1000},
};

TEST(Gbe1Polls, EveryWaitKeepsTheHardwaresFigure) { test::ExpectPollFigures(gGbe1Polls, kFigures); }

}  // namespace
