// The lan10o module's waits poll as often as the hardware needs unless a test
// shortens them: every count's figure, once.
#include <gtest/gtest.h>

#include "adapters/module4/lan10o_polls.h"
#include "support/poll_counts.h"

namespace lan10o_test {
namespace {

constexpr test::PollFigure<Lan10oPollCounts> kLan10oPollFigures[] = {
    {"queue-engine status", &Lan10oPollCounts::EngineStatus, 10},
    {"transmit completion", &Lan10oPollCounts::TransmitCompletion, 10000},
    {"receive completion", &Lan10oPollCounts::ReceiveCompletion, 500},
    {"EEPROM command", &Lan10oPollCounts::EepromCommand, 100000},
    {"MDIO completion", &Lan10oPollCounts::MdioCompletion, 1000},
    {"PHY core reset", &Lan10oPollCounts::PhyCoreReset, 100},
    {"PHY firmware state", &Lan10oPollCounts::PhyFirmwareState, 600},
    {"PHY heartbeat checks", &Lan10oPollCounts::PhyHeartbeat, 10},
    {"type-9 PHY heartbeat checks", &Lan10oPollCounts::PhyHeartbeatType9, 11},
    {"flash controller busy", &Lan10oPollCounts::FlashCommand, 10000000},
    {"flash write in progress", &Lan10oPollCounts::FlashWrite, 10000000},
    {"flash FIFO ready", &Lan10oPollCounts::FlashFifo, 10000000},
};

TEST(Lan10oPolls, EveryWaitKeepsTheHardwaresFigure) { test::ExpectPollFigures(gLan10oPolls, kLan10oPollFigures); }

}  // namespace
}  // namespace lan10o_test
