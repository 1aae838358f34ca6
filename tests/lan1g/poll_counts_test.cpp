// The gigabit shared code's waits poll as often as the hardware needs unless
// a test shortens them: every count's figure, once.
#include <gtest/gtest.h>

#include "shared/lan1g/lan1g_polls.h"
#include "support/poll_counts.h"

namespace {

using Row = test::PollFigure<lan1g_poll_counts>;
constexpr Row kFigures[] = {
    {"EERD/EEWR done", &lan1g_poll_counts::eerd_done, 100000},
    {"NVM grant", &lan1g_poll_counts::nvm_grant, 1000},
    {"SPI EEPROM ready", &lan1g_poll_counts::spi_ready, 5000},
    {"Microwire write", &lan1g_poll_counts::microwire_write, 200},
    {"shadow-RAM write", &lan1g_poll_counts::srwr_done, 100000},
    {"fennick flash update", &lan1g_poll_counts::fennick_flash_update, 20000},
    {"dunvick flash update", &lan1g_poll_counts::dunvick_flash_update, 2000},
    {"flash cycle", &lan1g_poll_counts::flash_cycle, 10000000},
    {"flash cycle repeats", &lan1g_poll_counts::flash_cycle_repeats, 10},
    {"flash byte retries", &lan1g_poll_counts::flash_byte_retries, 100},
    {"flash erase repeats", &lan1g_poll_counts::flash_erase_repeats, 10},
    {"SW_FW_SYNC, pellam", &lan1g_poll_counts::swfw_sync_pellam, 200},
    {"SW_FW_SYNC, fennick", &lan1g_poll_counts::swfw_sync_fennick, 200},
    {"SW_FW_SYNC, prattonlan", &lan1g_poll_counts::swfw_sync_prattonlan, 50},
    {"SW_FW_SYNC release", &lan1g_poll_counts::swfw_release, 10},
    {"software flag free", &lan1g_poll_counts::swflag_free, 100},
    {"software flag set", &lan1g_poll_counts::swflag_set, 1000},
    {"software flag free, going on", &lan1g_poll_counts::swflag_free_jx, 100},
    {"software flag set, going on", &lan1g_poll_counts::swflag_set_jx, 200},
    {"ombrey PHY flag", &lan1g_poll_counts::ombrey_flag, 10},
    {"master disable", &lan1g_poll_counts::master_disable, 800},
    {"auto-read done", &lan1g_poll_counts::auto_read_done, 10},
    {"8-bit control ready", &lan1g_poll_counts::ctrl_8bit_ready, 640},
    {"configuration done", &lan1g_poll_counts::config_done, 100},
    {"LAN_INIT_DONE", &lan1g_poll_counts::lan_init_done, 1500},
    {"LANPHYPC done", &lan1g_poll_counts::lanphypc_done, 21},
    {"receive queues stopped", &lan1g_poll_counts::rx_queues_stopped, 10},
    {"VF reset seen", &lan1g_poll_counts::vf_reset, 200},
    {"VF reset reply", &lan1g_poll_counts::vf_reset_reply, 2000},
    {"MDIC ready", &lan1g_poll_counts::mdic, 1920},
    {"I2CCMD ready", &lan1g_poll_counts::i2ccmd, 200},
    {"mPHY ready", &lan1g_poll_counts::mphy_ready, 2},
    {"I2C clock", &lan1g_poll_counts::i2c_clock, 10},
    {"I2C read tries", &lan1g_poll_counts::i2c_read_tries, 9},
    {"SFP identify", &lan1g_poll_counts::sfp_identify, 3},
    {"PHY identifier", &lan1g_poll_counts::phy_id, 100},
    {"PHY identifier answer", &lan1g_poll_counts::phy_id_answer, 2},
    {"PHY identifier rounds", &lan1g_poll_counts::phy_id_rounds, 2},
    {"PHY address probe", &lan1g_poll_counts::phy_probe, 10},
    {"lock loss resets", &lan1g_poll_counts::lock_loss_resets, 10},
    {"interconnect reads", &lan1g_poll_counts::interconnect_reads, 5},
    {"autonegotiation", &lan1g_poll_counts::autoneg, 45},
    {"fiber link", &lan1g_poll_counts::fiber_link, 50},
    {"forced link", &lan1g_poll_counts::forced_link, 20},
    {"link after set-up", &lan1g_poll_counts::link_after_setup, 10},
    {"plimsby idle", &lan1g_poll_counts::plimsby_idle, 20},
    {"manageability enable", &lan1g_poll_counts::mng_enable, 10},
    {"host command", &lan1g_poll_counts::host_command, 500},
    {"firmware reset", &lan1g_poll_counts::fw_reset, 1000},
    {"firmware valid", &lan1g_poll_counts::fw_valid, 500},
    {"firmware start", &lan1g_poll_counts::fw_start, 500},
    {"flex busy", &lan1g_poll_counts::flex_busy, 10},
};

TEST(Lan1gPolls, EveryWaitKeepsTheHardwaresFigure) { test::ExpectPollFigures(lan1g_polls, kFigures); }

}  // namespace
