// The core's waits poll as often as the hardware needs unless a test
// shortens them: every count's figure, once.
#include <gtest/gtest.h>

#include "hwl_polls_i.h"
#include "support/poll_counts.h"

namespace {

using Row = test::PollFigure<HwlPollCounts>;
constexpr Row kFigures[] = {
    {"FLSW ready", &HwlPollCounts::FlswReady, 10000000},
    {"serial flash erase", &HwlPollCounts::SerialFlashErase, 100},
    {"serial flash program", &HwlPollCounts::SerialFlashProgram, 1000},
    {"window byte writes", &HwlPollCounts::WindowByteWrites, 25},
    {"toggle read pairs", &HwlPollCounts::ToggleReadPairs, 1000},
    {"chip erase toggles", &HwlPollCounts::ChipEraseToggles, 100000},
    {"block erases", &HwlPollCounts::BlockErases, 10},
    {"byte programs", &HwlPollCounts::BytePrograms, 25},
    {"page toggles", &HwlPollCounts::PageToggles, 100},
    {"page verifies", &HwlPollCounts::PageVerifies, 10},
    {"byte toggles", &HwlPollCounts::ByteToggles, 200},
    {"byte read-backs", &HwlPollCounts::ByteReadBacks, 25},
    {"image erases", &HwlPollCounts::ImageErases, 10},
    {"bus walks", &HwlPollCounts::BusWalks, 5},
};

TEST(CorePolls, EveryWaitKeepsTheHardwaresFigure) { test::ExpectPollFigures(gHwlPolls, kFigures); }

}  // namespace
