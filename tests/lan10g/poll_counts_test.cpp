// The 10-gigabit shared code's waits poll as often as the hardware needs
// unless a test shortens them: every count's figure, once.
#include <gtest/gtest.h>

#include "adapters/module3/lan10g_i_polls.h"
#include "shared/lan10g/lan10g_polls.h"
#include "support/poll_counts.h"

namespace {

using Row = test::PollFigure<lan10g_poll_counts>;
constexpr Row kFigures[] = {
    {"master disable", &lan10g_poll_counts::master_disable, 800},
    {"receive security path ready", &lan10g_poll_counts::sec_rx_ready, 40},
    {"link up", &lan10g_poll_counts::link_up, 90},
    {"SW_FW_SYNC", &lan10g_poll_counts::swfw_sync, 200},
    {"SMBI free", &lan10g_poll_counts::smbi, 2000},
    {"SWESMBI taken", &lan10g_poll_counts::swesmbi, 2000},
    // tessal and orvik
    {"MAC reset", &lan10g_poll_counts::mac_reset, 10},
    {"REGSMP free", &lan10g_poll_counts::regsmp, 2000},
    // EEPROM access
    {"EEPROM read or write register done", &lan10g_poll_counts::eerd_eewr_done, 100000},
    {"EEPROM pins granted", &lan10g_poll_counts::eeprom_grant, 1000},
    {"SPI EEPROM ready", &lan10g_poll_counts::eeprom_ready, 1000},
    {"FLSW done", &lan10g_poll_counts::flsw_done, 100000000},
    {"flash update done", &lan10g_poll_counts::flash_update, 20000},
    // PHY
    {"MDIO command not busy", &lan10g_poll_counts::mdio_busy, 100},
    {"PHY out of reset", &lan10g_poll_counts::phy_reset, 30},
    {"PHY negotiation complete", &lan10g_poll_counts::autoneg_complete, 10},
    {"tnx PHY link up", &lan10g_poll_counts::tnx_link, 10},
    {"nl PHY out of reset", &lan10g_poll_counts::nl_reset, 100},
    // I2C bit-bang
    {"I2C clock high", &lan10g_poll_counts::i2c_clock_high, 500},
    {"I2C acknowledge", &lan10g_poll_counts::i2c_ack, 10},
    {"I2C byte read attempts", &lan10g_poll_counts::i2c_read_attempts, 10},
    // velnik link
    {"partner ability after a pipeline restart", &lan10g_poll_counts::pipeline_restart, 10},
    {"MAC negotiation complete", &lan10g_poll_counts::mac_autoneg, 45},
    {"multispeed link up at 10 Gb/s", &lan10g_poll_counts::multispeed_link, 5},
    {"smart-speed set-ups", &lan10g_poll_counts::smartspeed_attempts, 3},
    {"smart-speed link up", &lan10g_poll_counts::smartspeed_link, 5},
    {"smart-speed link up after the downshift", &lan10g_poll_counts::smartspeed_downshift_link, 6},
    // velnik
    {"QSFP I2C bus granted", &lan10g_poll_counts::qsfp_bus_claim, 200},
    // host interface
    {"host interface command taken", &lan10g_poll_counts::host_command, 500},
    // dorran link and module window
    {"copper link ready", &lan10g_poll_counts::link_ready, 50},
    {"nl PHY module read done", &lan10g_poll_counts::nl_i2c_read, 100},
    // velnik flow director
    {"flow director table initialised", &lan10g_poll_counts::fdir_init_done, 10},
    {"flow director command complete", &lan10g_poll_counts::fdir_command, 10},
    // virtual functions
    {"VF reset indication gone", &lan10g_poll_counts::vf_reset_waits, 200},
    {"VF mailbox checks after the reset", &lan10g_poll_counts::vf_mailbox, 2000},
};

TEST(Lan10gPolls, EveryCountHoldsTheHardwaresFigure) { test::ExpectPollFigures(lan10g_polls, kFigures); }

// The module's own waits.
using ModuleRow = test::PollFigure<Lan10gModulePollCounts>;
constexpr ModuleRow kModuleFigures[] = {
    {"link reset bit cleared", &Lan10gModulePollCounts::LinkReset, 10},
    {"dorran's secondary-buffer window no longer busy", &Lan10gModulePollCounts::SecondaryBufferBusy, 10},
    {"secondary-buffer transmit window ready", &Lan10gModulePollCounts::SecondaryBufferReady, 100},
    // flash
    {"flash lines granted", &Lan10gModulePollCounts::FlashGrant, 10000},
    {"whole-flash erase done", &Lan10gModulePollCounts::FlashErase, 100000},
    {"firmware authenticated an update", &Lan10gModulePollCounts::FirmwareAuthentication, 25},
    {"firmware authenticated an update, virtual function", &Lan10gModulePollCounts::FirmwareAuthenticationVf, 250},
    {"IPsec table command completed", &Lan10gModulePollCounts::IpsecCommand, 10000},
    // virtual functions
    {"a VF's message seen by the parent", &Lan10gModulePollCounts::PfMailboxReceive, 1000},
    {"a queue enabled (a virtual function's or the physical function's)", &Lan10gModulePollCounts::VfQueueEnable, 500},
    {"virtual function's stop settled (ms)", &Lan10gModulePollCounts::VfStopSettleMs, 500},
    {"VF mailbox acknowledged by the parent", &Lan10gModulePollCounts::VfMailboxAck, 1000},
    {"VF mailbox message from the parent", &Lan10gModulePollCounts::VfMailboxMessage, 5001},
};

TEST(Lan10gPolls, EveryModuleCountHoldsTheHardwaresFigure) {
  test::ExpectPollFigures(gLan10gModulePolls, kModuleFigures);
}

}  // namespace
