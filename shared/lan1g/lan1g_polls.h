// How many times each wait of the gigabit shared code polls the controller,
// its NVM, its PHY or its firmware before it gives up (or tries again before
// it fails). The figures are the hardware's and stay the defaults; a test
// that drives a part which never answers shortens the count it meets, so the
// give-up costs a few polls instead of seconds, and puts the figure back when
// it ends.
#pragma once

#include <cstdint>

struct lan1g_poll_counts {
  // ---- NVM ----
  std::uint32_t eerd_done = 100000;            // EERD/EEWR done, 5 us apart
  std::uint32_t nvm_grant = 1000;              // EECD grant, 5 us apart
  std::uint32_t spi_ready = 5000;              // SPI EEPROM status reads, 5 us apart
  std::uint32_t microwire_write = 200;         // Microwire write done, 50 us apart
  std::uint32_t srwr_done = 100000;            // shadow-RAM write done, 5 us apart
  std::uint32_t fennick_flash_update = 20000;  // flash update done, 5 us apart
  std::uint32_t dunvick_flash_update = 2000;   // flash update idle, 1 ms apart
  std::uint32_t flash_cycle = 10000000;        // flash controller idle or cycle done, 1 us apart
  std::uint32_t flash_cycle_repeats = 10;      // read or write cycles after the first
  std::uint32_t flash_byte_retries = 100;      // byte writes after the first, 100 us apart
  std::uint32_t flash_erase_repeats = 10;      // failed erase cycles over a whole bank

  // ---- semaphores and flags ----
  std::uint32_t swfw_sync_pellam = 200;     // SW_FW_SYNC, 5 ms apart
  std::uint32_t swfw_sync_fennick = 200;    // SW_FW_SYNC, 5 ms apart
  std::uint32_t swfw_sync_prattonlan = 50;  // SW_FW_SYNC, 5 ms apart
  std::uint32_t swfw_release = 10;          // semaphore takes before a release gives up
  std::uint32_t swflag_free = 100;          // software flag free, 1 ms apart
  std::uint32_t swflag_set = 1000;          // software flag set once written, 1 ms apart
  std::uint32_t swflag_free_jx = 100;       // the same two where the code goes on without the flag
  std::uint32_t swflag_set_jx = 200;
  std::uint32_t ombrey_flag = 10;           // software flag of the PHY, 2 ms apart

  // ---- controller ----
  std::uint32_t master_disable = 800;    // master requests no longer pending, 100 us apart
  std::uint32_t auto_read_done = 10;     // NVM auto-read done, 1 ms apart
  std::uint32_t ctrl_8bit_ready = 640;   // 8-bit control register ready, 5 us apart
  std::uint32_t config_done = 100;       // manageability configuration cycle done, 1 ms apart
  std::uint32_t lan_init_done = 1500;    // LAN_INIT_DONE, 100 us apart
  std::uint32_t lanphypc_done = 21;      // LANPHYPC toggle done, 5 ms apart
  std::uint32_t rx_queues_stopped = 10;  // receive queues disabled, 1 ms apart
  std::uint32_t vf_reset = 200;          // the PF has seen a VF reset, 5 us apart
  std::uint32_t vf_reset_reply = 2000;   // mailbox rounds of the reset's request and reply

  // ---- PHY ----
  std::uint32_t mdic = 1920;             // MDIC ready, 50 us apart
  std::uint32_t i2ccmd = 200;            // I2CCMD ready, 50 us apart
  std::uint32_t mphy_ready = 2;          // mPHY window not busy, 20 us apart
  std::uint32_t i2c_clock = 10;          // a device stretching the clock, 1 us apart
  std::uint32_t i2c_read_tries = 9;      // bit-banged byte reads, 100 ms apart
  std::uint32_t sfp_identify = 3;        // SFP identifier reads, 100 ms apart
  std::uint32_t phy_id = 100;            // identifier reads until a known PHY, 1 ms apart
  std::uint32_t phy_id_answer = 2;       // identifier reads with the PHY held, past a silent answer
  std::uint32_t phy_id_rounds = 2;       // identifier reads past a blank answer
  std::uint32_t phy_probe = 10;          // identifier reads at each address, 1 ms apart
  std::uint32_t lock_loss_resets = 10;   // PHY resets until the interconnect keeps its lock
  std::uint32_t interconnect_reads = 5;  // read pairs until two agree
  std::uint32_t autoneg = 45;            // autonegotiation complete, 100 ms apart
  std::uint32_t fiber_link = 50;         // fiber or SerDes link up, 10 ms apart
  std::uint32_t forced_link = 20;        // link after a forced speed, 100 ms apart
  std::uint32_t link_after_setup = 10;   // link after a copper set-up, 10 us apart
  std::uint32_t plimsby_idle = 20;       // the PHY's status settled, 100 ms apart

  // ---- firmware ----
  std::uint32_t mng_enable = 10;     // no command pending, 1 ms apart
  std::uint32_t host_command = 500;  // a host-interface command taken, 1 ms apart
  std::uint32_t fw_reset = 1000;     // firmware reset indication, 1 ms apart
  std::uint32_t fw_valid = 500;      // firmware valid in load mode, 1 ms apart
  std::uint32_t fw_start = 500;      // the new firmware started, 1 ms apart
  std::uint32_t flex_busy = 10;      // flex memory not busy, 5 ms apart
};

inline lan1g_poll_counts lan1g_polls;
