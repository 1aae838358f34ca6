// The 100-megabit module's waits poll as often as the hardware needs unless
// a test shortens them: every count's figure, once.
#include <gtest/gtest.h>

#include "adapters/module1/fe100_polls.h"
#include "support/poll_counts.h"

namespace fe100_test {
namespace {

constexpr test::PollFigure<Fe100PollCounts> kFe100PollFigures[] = {
    {"command accepted", &Fe100PollCounts::CommandAccepted, 100},
    {"EEPROM ready", &Fe100PollCounts::EepromReady, 200000},
    {"general control", &Fe100PollCounts::GeneralControl, 100},
    {"general status", &Fe100PollCounts::GeneralStatus, 1000},
    {"MDI ready", &Fe100PollCounts::MdiReady, 100},
    {"link wait", &Fe100PollCounts::LinkWait, 55},
};

TEST(Fe100Polls, EveryWaitKeepsTheHardwaresFigure) { test::ExpectPollFigures(gFe100Polls, kFe100PollFigures); }

}  // namespace
}  // namespace fe100_test
