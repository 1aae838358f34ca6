// How many times each wait of the 10-gigabit shared code polls the controller
// or its firmware before it gives up (or tries again before it fails). The
// figures are the hardware's and stay the defaults; a test that drives a part
// which never answers shortens the count it meets, so the give-up costs a few
// polls instead of seconds, and puts the figure back when it ends.
#pragma once

#include <cstdint>

struct lan10g_poll_counts {
  // ---- controller ----
  std::uint32_t master_disable = 800;  // master requests no longer pending, 100 us apart
  std::uint32_t sec_rx_ready = 40;     // receive security path ready, 1 ms apart
  std::uint32_t link_up = 90;          // link up while waiting for it, 100 ms apart

  // ---- semaphores ----
  std::uint32_t swfw_sync = 200;  // SW_FW_SYNC attempts, 5 ms apart
  std::uint32_t smbi = 2000;      // SMBI free, 50 us apart
  std::uint32_t swesmbi = 2000;   // SWESMBI taken, 50 us apart

  // ---- tessal and orvik ----
  std::uint32_t mac_reset = 10;  // reset bits clear, 1 us apart
  std::uint32_t regsmp = 2000;   // REGSMP free, 50 us apart

  // ---- EEPROM access ----
  std::uint32_t eerd_eewr_done = 100000;  // EEPROM read or write register done, 5 us apart
  std::uint32_t eeprom_grant = 1000;      // EEPROM pins granted, 5 us apart
  std::uint32_t eeprom_ready = 1000;      // SPI EEPROM status not busy, 5 us apart
  std::uint32_t flsw_done = 100000000;    // FLSW command done, 1 us apart
  std::uint32_t flash_update = 20000;     // flash update done, 5 us (reduced platform 150 ms) apart

  // ---- PHY ----
  std::uint32_t mdio_busy = 100;        // MDIO command not busy, 10 us apart
  std::uint32_t phy_reset = 30;         // PHY out of reset, 100 ms apart
  std::uint32_t autoneg_complete = 10;  // PHY negotiation complete, 10 us apart
  std::uint32_t tnx_link = 10;          // tnx PHY link up, 10 us apart
  std::uint32_t nl_reset = 100;         // nl PHY out of reset, 10 ms apart

  // ---- I2C bit-bang ----
  std::uint32_t i2c_clock_high = 500;    // the clock line high after driving it, 1 us apart
  std::uint32_t i2c_ack = 10;            // the acknowledge low, 1 us apart
  std::uint32_t i2c_read_attempts = 10;  // byte reads, 100 ms apart

  // ---- velnik link (its MAC reset polls mac_reset) ----
  std::uint32_t pipeline_restart = 10;          // partner ability seen after a pipeline restart, 4 ms apart
  std::uint32_t mac_autoneg = 45;               // MAC negotiation complete, 100 ms apart
  std::uint32_t multispeed_link = 5;            // link up after the 10 Gb/s set-up, 100 ms apart
  std::uint32_t smartspeed_attempts = 3;        // link set-ups before a downshift
  std::uint32_t smartspeed_link = 5;            // link up after each set-up, 100 ms apart
  std::uint32_t smartspeed_downshift_link = 6;  // link up after the downshift, 100 ms apart

  // ---- velnik ----
  std::uint32_t qsfp_bus_claim = 200;  // the QSFP device's shared I2C bus granted, 5 ms apart

  // ---- host interface ----
  std::uint32_t host_command = 500;  // firmware took the command, 1 ms apart

  // ---- dorran link and module window (its negotiation polls mac_autoneg) ----
  std::uint32_t link_ready = 50;    // copper PHY link ready after link up, 100 ms apart
  std::uint32_t nl_i2c_read = 100;  // module byte read through the nl PHY done, 10 ms apart

  // ---- velnik flow director ----
  std::uint32_t fdir_init_done = 10;  // table initialised, 1 ms apart
  std::uint32_t fdir_command = 10;    // previous command complete, 10 us apart

  // ---- virtual functions ----
  std::uint32_t vf_reset_waits = 200;  // the parent's reset indication gone, 5 us apart
  std::uint32_t vf_mailbox = 2000;     // mailbox checks once the VF is reset (mbx.poll_limit), 500 us apart
};

inline lan10g_poll_counts lan10g_polls;
