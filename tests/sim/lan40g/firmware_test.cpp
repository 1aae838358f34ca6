// The 40-gigabit firmware on a bare command queue: each opcode's answer
// from its settings, forced return codes, the NVM resource held elsewhere
// counting down, lists cut to the buffer software lent, filters, the link
// commands and events, the alternate RAM and its bounds, and one firmware
// behind two queues.
#include "sim/devices/lan40g/lan40g_firmware.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "support/admin_ring.h"

namespace {

using sim::Lan40gFirmware;

sim::Lan40gFirmwareSettings Settings() {
  sim::Lan40gFirmwareSettings s;
  s.fw_major = 6;
  s.fw_minor = 2;
  s.api_major = 1;
  s.api_minor = 0;
  s.function_caps = {{.id = 0x0041, .number = 64, .logical = 1, .physical = 2},
                     {.id = 0x0061, .number = 1, .logical = 0, .physical = 5}};
  s.device_caps = {{.id = 0x0012, .number = 1, .logical = 0, .physical = 0}};
  s.switch_elements = {{.type = 1, .revision = 1, .seid = 2, .uplink = 0, .downlink = 16},
                       {.type = 2, .revision = 1, .seid = 16, .uplink = 2, .downlink = 512},
                       {.type = 19, .revision = 1, .seid = 512, .uplink = 16, .downlink = 0},
                       {.type = 19, .revision = 1, .seid = 513, .uplink = 16, .downlink = 0}};
  s.link = {.phy_type = 0x1E, .speed = 0x10, .info = 0x01, .an_info = 0x05, .ext_info = 0x40};
  return s;
}

std::uint16_t Retval(const std::uint8_t* d) { return admin_ring::U16(d, 6); }
std::uint16_t Datalen(const std::uint8_t* d) { return admin_ring::U16(d, 4); }

class SimLan40gFirmware : public ::testing::Test, protected admin_ring::Rig {
 protected:
  SimLan40gFirmware() { firmware.Install(queue); }

  Lan40gFirmware firmware{clock, Settings()};
};

TEST_F(SimLan40gFirmware, VersionsMacAddressAndLinkStatusComeFromTheSettings) {
  const std::uint8_t* d = Send(0x0001);
  EXPECT_EQ(Retval(d), 0);
  EXPECT_EQ(admin_ring::U16(d, 0) & (admin_ring::kDone | admin_ring::kComplete),
            admin_ring::kDone | admin_ring::kComplete);
  EXPECT_EQ(admin_ring::U16(d, 24), 6);
  EXPECT_EQ(admin_ring::U16(d, 26), 2);
  EXPECT_EQ(admin_ring::U16(d, 28), 1);
  EXPECT_EQ(admin_ring::U16(d, 30), 0);

  d = Send(0x0106);
  EXPECT_EQ(Retval(d), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(d + 20, d + 26), std::vector<std::uint8_t>(firmware.settings.mac.begin(),
                                                                                  firmware.settings.mac.end()));
  Send(0x0106, [](std::uint8_t* c) {
    admin_ring::Put16(c, 16, 0x8000);
    const std::uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(c + 20, mac, 6);
  });
  d = Send(0x0106);
  EXPECT_EQ(admin_ring::U32(d, 20), 0x33221102u);
  EXPECT_EQ(admin_ring::U16(d, 24), 0x5544);

  // Link events as the host asks them: 3 on, 2 off.
  struct Case {
    std::uint16_t asked;
    std::uint16_t word;
    bool events;
  };
  for (const Case& c : {Case{3, 3, true}, Case{2, 0, false}}) {
    SCOPED_TRACE(c.asked);
    d = Send(0x0607, [&](std::uint8_t* p) { admin_ring::Put16(p, 16, c.asked); });
    EXPECT_EQ(Retval(d), 0);
    EXPECT_EQ(admin_ring::U16(d, 16), c.word);
    EXPECT_EQ(firmware.link_events, c.events);
    EXPECT_EQ(std::vector<std::uint8_t>(d + 18, d + 23), (std::vector<std::uint8_t>{0x1E, 0x10, 0x01, 0x05, 0x40}));
  }
}

TEST_F(SimLan40gFirmware, ForcedCodesOverrideTheAnswerAndOtherOpcodesAreTheQueues) {
  firmware.settings.return_codes[0x0001] = 0x0105;
  const std::uint8_t* d = Send(0x0001);
  EXPECT_EQ(Retval(d), 0x0105);
  EXPECT_EQ(admin_ring::U32(d, 24), 0u) << "nothing answered";
  firmware.settings.return_codes.erase(0x0001);
  EXPECT_EQ(Retval(Send(0x0001)), 0);

  d = Send(0x0E01);
  EXPECT_EQ(Retval(d), queue.unknown_retval);
  EXPECT_EQ(queue.counters.unknown, 1u);
  EXPECT_EQ(queue.log.back().opcode, 0x0E01);
}

TEST_F(SimLan40gFirmware, TheNvmHeldElsewhereCountsDownThenIsGranted) {
  sim::Lan40gFirmwareSettings s = Settings();
  s.nvm_held_ms = 300;
  s.nvm_grant_ms = 2500;
  clock.AdvanceTo(5 * sim::kSecond);
  firmware.Configure(s);
  const auto request = [&](std::uint16_t resource) {
    return Send(0x0008, [&](std::uint8_t* p) {
      admin_ring::Put16(p, 16, resource);
      admin_ring::Put16(p, 18, 1);
    });
  };
  struct Case {
    std::uint64_t at_us;  // after the settings came
    std::uint16_t retval;
    std::uint32_t ms;
  };
  const Case cases[] = {
      {0, Lan40gFirmware::kBusy, 300},
      {100500, Lan40gFirmware::kBusy, 200},  // 199.5 ms left: never reported as less
      {299999, Lan40gFirmware::kBusy, 1},
      {300000, 0, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_us);
    clock.AdvanceTo(5 * sim::kSecond + c.at_us * sim::kMicrosecond);
    const std::uint8_t* d = request(1);
    EXPECT_EQ(Retval(d), c.retval);
    EXPECT_EQ(admin_ring::U32(d, 20), c.ms);
    EXPECT_EQ(firmware.nvm_owned, c.retval == 0);
  }
  Send(0x0009, [](std::uint8_t* p) { admin_ring::Put16(p, 16, 1); });
  EXPECT_FALSE(firmware.nvm_owned);

  // Another resource is granted whatever holds the NVM; it is not the NVM.
  firmware.Configure(s);
  const std::uint8_t* d = request(2);
  EXPECT_EQ(Retval(d), 0);
  EXPECT_EQ(admin_ring::U32(d, 20), 2500u);
  EXPECT_FALSE(firmware.nvm_owned);
}

TEST_F(SimLan40gFirmware, CapabilityListsFillTheBufferOrSayHowLongItMustBe) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::size_t buffer;
    std::optional<std::uint32_t> lie;
    std::uint16_t retval;
    std::uint16_t datalen;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"function list", 0x000A, 1536, std::nullopt, 0, 64, 2},
      {"device list", 0x000B, 1536, std::nullopt, 0, 32, 1},
      {"count that lies", 0x000A, 1536, 500, 0, 64, 500},
      {"exactly long enough", 0x000A, 64, std::nullopt, 0, 64, 2},
      {"one element short", 0x000A, 32, std::nullopt, Lan40gFirmware::kNoSpace, 64, 0},
      {"no buffer", 0x000A, 0, std::nullopt, Lan40gFirmware::kNoSpace, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firmware.settings.caps_count = c.lie;
    const std::uint8_t* d = Send(c.opcode, [](std::uint8_t*) {}, std::vector<std::uint8_t>(c.buffer, 0xEE));
    EXPECT_EQ(Retval(d), c.retval);
    EXPECT_EQ(Datalen(d), c.datalen);
    EXPECT_EQ(admin_ring::U32(d, 20), c.count);
    if (c.retval == 0) {
      const auto& list = c.opcode == 0x000A ? firmware.settings.function_caps : firmware.settings.device_caps;
      const std::uint8_t* b = Reply();
      for (std::size_t i = 0; i < list.size(); ++i, b += 32) {
        EXPECT_EQ(admin_ring::U16(b, 0), list[i].id);
        EXPECT_EQ(admin_ring::U16(b, 2), 0);
        EXPECT_EQ(admin_ring::U32(b, 4), list[i].number);
        EXPECT_EQ(admin_ring::U32(b, 8), list[i].logical);
        EXPECT_EQ(admin_ring::U32(b, 12), list[i].physical);
      }
      if (c.buffer > c.datalen) EXPECT_EQ(Reply()[c.datalen], 0xEE) << "nothing past the list";
    } else if (c.buffer != 0) {
      EXPECT_EQ(Reply()[0], 0xEE) << "a short buffer is left alone";
    }
  }
}

TEST_F(SimLan40gFirmware, TheSwitchConfigurationReportsTheElementsThatFit) {
  struct Case {
    const char* name;
    std::size_t buffer;
    std::optional<std::uint16_t> lie;
    std::uint16_t retval;
    std::uint16_t datalen;
    std::uint16_t reported;
  };
  const Case cases[] = {
      {"all fit", 512, std::nullopt, 0, 80, 4},
      {"reported count lies", 512, 40, 0, 80, 40},
      {"two fit", 48, std::nullopt, 0, 48, 2},
      {"header only", 16, std::nullopt, 0, 16, 0},
      {"shorter than the header", 8, std::nullopt, Lan40gFirmware::kNoSpace, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firmware.settings.switch_reported = c.lie;
    const std::uint8_t* d = Send(0x0200, [](std::uint8_t*) {}, std::vector<std::uint8_t>(c.buffer, 0xEE));
    EXPECT_EQ(Retval(d), c.retval);
    EXPECT_EQ(Datalen(d), c.datalen);
    const std::uint8_t* b = Reply();
    if (c.retval != 0) {
      EXPECT_EQ(b[0], 0xEE);
      continue;
    }
    EXPECT_EQ(admin_ring::U16(b, 0), c.reported);
    EXPECT_EQ(admin_ring::U16(b, 2), 4) << "the total is always the truth";
    EXPECT_EQ(b[15], 0);
    const std::size_t fit = (c.datalen - 16) / 16;
    for (std::size_t i = 0; i < fit; ++i) {
      const sim::Lan40gSwitchElement& e = firmware.settings.switch_elements[i];
      const std::uint8_t* at = b + 16 + 16 * i;
      EXPECT_EQ(at[0], e.type);
      EXPECT_EQ(at[1], e.revision);
      EXPECT_EQ(admin_ring::U16(at, 2), e.seid);
      EXPECT_EQ(admin_ring::U16(at, 4), e.uplink);
      EXPECT_EQ(admin_ring::U16(at, 6), e.downlink);
    }
    if (c.buffer > c.datalen) EXPECT_EQ(b[c.datalen], 0xEE);
  }
}

TEST_F(SimLan40gFirmware, ElementParametersAnswerForAKnownElementOnly) {
  const std::uint8_t* d = Send(
      0x0212, [](std::uint8_t* p) { admin_ring::Put16(p, 16, 513); }, std::vector<std::uint8_t>(128, 0xEE));
  EXPECT_EQ(Retval(d), 0);
  EXPECT_EQ(Datalen(d), 128);
  EXPECT_EQ(admin_ring::U16(d, 16), 513);
  EXPECT_EQ(admin_ring::U16(d, 18), 1) << "the second element of its type";
  EXPECT_EQ(admin_ring::U16(d, 20), 2);
  EXPECT_EQ(admin_ring::U16(d, 22), 0);
  EXPECT_EQ(Reply()[0], 19);
  EXPECT_EQ(admin_ring::U16(Reply(), 2), 513);
  EXPECT_EQ(Reply()[127], 0);

  d = Send(
      0x0212, [](std::uint8_t* p) { admin_ring::Put16(p, 16, 7); }, std::vector<std::uint8_t>(128, 0xEE));
  EXPECT_EQ(Retval(d), Lan40gFirmware::kInvalid);
}

TEST_F(SimLan40gFirmware, MacVlanFiltersAreKeptByAddressAndVlan) {
  const auto entry = [](std::uint8_t last, std::uint16_t vlan, std::uint8_t flags) {
    std::vector<std::uint8_t> e(16, 0);
    const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, last};
    std::memcpy(e.data(), mac, 6);
    admin_ring::Put16(e.data(), 6, vlan);
    e[8] = flags;
    return e;
  };
  const auto filters = [&](std::uint16_t opcode, std::uint16_t count, std::vector<std::vector<std::uint8_t>> list) {
    std::vector<std::uint8_t> bytes;
    for (const auto& e : list) bytes.insert(bytes.end(), e.begin(), e.end());
    return Retval(Send(
        opcode,
        [&](std::uint8_t* p) {
          admin_ring::Put16(p, 16, count);
          admin_ring::Put16(p, 18, 0x8000 | 512);
        },
        bytes, admin_ring::kDefault | admin_ring::kRead));
  };
  EXPECT_EQ(filters(0x0250, 2, {entry(1, 0, 5), entry(0xFF, 0, 5)}), 0);
  EXPECT_EQ(filters(0x0250, 2, {entry(1, 0, 5), entry(1, 7, 5)}), 0);
  ASSERT_EQ(firmware.macvlan_filters.size(), 3u) << "the same address and VLAN kept once";
  EXPECT_EQ(filters(0x0251, 1, {entry(1, 0, 0x19)}), 0) << "removed whatever its flags";
  ASSERT_EQ(firmware.macvlan_filters.size(), 2u);
  EXPECT_EQ(firmware.macvlan_filters[0][5], 0xFF);
  EXPECT_EQ(filters(0x0251, 1, {entry(1, 0, 0x19)}), 0) << "removing what is not there is no failure";

  EXPECT_EQ(filters(0x0250, 0, {entry(9, 0, 5)}), Lan40gFirmware::kInvalid);
  EXPECT_EQ(filters(0x0250, 3, {entry(9, 0, 5), entry(8, 0, 5)}), Lan40gFirmware::kInvalid)
      << "a count past the buffer";
  EXPECT_EQ(firmware.macvlan_filters.size(), 2u);
}

// VLAN filters (0x0252/0x0253) and receive modes (0x0254) are kept as the
// commands say, and bad commands change nothing.
TEST_F(SimLan40gFirmware, VlanFiltersAndReceiveModesAreKept) {
  const auto vlans = [&](std::uint16_t opcode, std::uint16_t count, std::uint16_t seid,
                         std::vector<std::uint16_t> ids) {
    std::vector<std::uint8_t> bytes(8 * ids.size(), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      admin_ring::Put16(bytes.data(), 8 * i, ids[i]);
      bytes[8 * i + 2] = 1;
    }
    return Retval(Send(
        opcode,
        [&](std::uint8_t* p) {
          admin_ring::Put16(p, 16, count);
          admin_ring::Put16(p, 18, seid);
        },
        bytes, admin_ring::kDefault | admin_ring::kRead));
  };
  std::vector<std::uint16_t> all(127);
  for (std::uint16_t id = 1; id <= 127; ++id) all[id - 1] = id;
  EXPECT_EQ(vlans(0x0253, 1, 0x8000 | 512, {0}), 0) << "removing what is not there is no failure";
  EXPECT_EQ(vlans(0x0252, 127, 0x8000 | 512, all), 0) << "1-127 in one command";
  EXPECT_EQ(firmware.vlan_filters.size(), 127u);
  EXPECT_EQ(vlans(0x0253, 2, 0x8000 | 512, {5, 0x1000 | 6}), 0) << "the ID's 12 bits";
  EXPECT_EQ(firmware.vlan_filters.size(), 125u);
  EXPECT_FALSE(firmware.vlan_filters.contains(6));

  struct Bad {
    const char* name;
    std::uint16_t count;
    std::uint16_t seid;
  };
  for (const Bad& bad : {Bad{"count 0", 0, 0x8000 | 512}, Bad{"past the buffer", 3, 0x8000 | 512},
                         Bad{"unknown element", 1, 0x8000 | 77}, Bad{"element without bit 15", 1, 512}}) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(vlans(0x0252, bad.count, bad.seid, {200, 201}), Lan40gFirmware::kInvalid);
    EXPECT_FALSE(firmware.vlan_filters.contains(200));
  }

  const auto modes = [&](std::uint16_t flags, std::uint16_t chosen, std::uint16_t seid) {
    return Retval(Send(0x0254, [&](std::uint8_t* p) {
      admin_ring::Put16(p, 16, flags);
      admin_ring::Put16(p, 18, chosen);
      admin_ring::Put16(p, 20, seid);
    }));
  };
  EXPECT_EQ(firmware.receive_modes, Lan40gFirmware::kBroadcast) << "broadcast on out of reset";
  EXPECT_EQ(modes(0, 4, 0), 0);
  EXPECT_EQ(firmware.receive_modes, 0) << "broadcast off";
  EXPECT_EQ(modes(3, 3, 0), 0);
  EXPECT_EQ(firmware.receive_modes, 3) << "unicast and multicast promiscuous";
  EXPECT_EQ(modes(4, 4, 512), 0);
  EXPECT_EQ(modes(0, 1, 0), 0);
  EXPECT_EQ(firmware.receive_modes, 6) << "only the chosen bits change";
  EXPECT_EQ(modes(0, 7, 77), Lan40gFirmware::kInvalid);
  EXPECT_EQ(firmware.receive_modes, 6);
}

// A frame coming in: its VLAN, then its destination, decide.
TEST_F(SimLan40gFirmware, FramesPassTheFiltersTheFirmwareKeeps) {
  const auto frame = [](std::array<std::uint8_t, 6> to, std::optional<std::uint16_t> vlan = std::nullopt) {
    std::vector<std::uint8_t> bytes(60, 0);
    std::copy(to.begin(), to.end(), bytes.begin());
    if (vlan) {
      bytes[12] = 0x81;
      bytes[13] = 0x00;
      bytes[14] = static_cast<std::uint8_t>(*vlan >> 8);
      bytes[15] = static_cast<std::uint8_t>(*vlan);
    }
    return bytes;
  };
  const std::array<std::uint8_t, 6> station = firmware.settings.mac;
  const std::array<std::uint8_t, 6> other{0x02, 0, 0, 0, 0, 9};
  const std::array<std::uint8_t, 6> group{0x01, 0, 0x5E, 0, 0, 1};
  const std::array<std::uint8_t, 6> all{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* name;
    std::function<void()> set_up;
    std::vector<std::uint8_t> bytes;
    bool taken;
  };
  const Case cases[] = {
      {"station address", [] {}, frame(station), true},
      {"another unicast", [] {}, frame(other), false},
      {"a group address", [] {}, frame(group), false},
      {"broadcast, on out of reset", [] {}, frame(all), true},
      {"broadcast off", [&] { firmware.receive_modes = 0; }, frame(all), false},
      {"broadcast off, its address filtered",
       [&] {
         firmware.receive_modes = 0;
         firmware.macvlan_filters.push_back({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
       },
       frame(all), true},
      {"address filtered", [&] { firmware.macvlan_filters.push_back({0x02, 0, 0, 0, 0, 9}); }, frame(other), true},
      {"unicast promiscuous", [&] { firmware.receive_modes = Lan40gFirmware::kUnicastPromiscuous; }, frame(other), true},
      {"multicast promiscuous", [&] { firmware.receive_modes = Lan40gFirmware::kMulticastPromiscuous; }, frame(group),
       true},
      {"tagged, no VLAN filtered", [] {}, frame(station, 300), true},
      {"tagged, VLAN filtered", [&] { firmware.vlan_filters = {0, 5}; }, frame(station, 0x2005), true},
      {"tagged, another VLAN filtered", [&] { firmware.vlan_filters = {5}; }, frame(station, 6), false},
      {"priority tag while filtering", [&] { firmware.vlan_filters = {5}; }, frame(station, 0xE000), true},
      {"shorter than a header", [] {}, std::vector<std::uint8_t>(13, 0xFF), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firmware.receive_modes = Lan40gFirmware::kBroadcast;
    firmware.macvlan_filters.clear();
    firmware.vlan_filters.clear();
    c.set_up();
    EXPECT_EQ(firmware.Accepts(c.bytes), c.taken);
  }
}

// The abilities answer fills 532 bytes from the settings; a configuration
// is kept and a restart counted unless refused; a link change posts one
// link-status event while the host has link events on, and none otherwise.
TEST_F(SimLan40gFirmware, LinkCommandsAndEventsFollowTheLink) {
  firmware.settings.abilities = {.phy_types = 0x00020006, .speeds = 0x14};
  const std::uint8_t* d = Send(0x0600, [](std::uint8_t*) {}, std::vector<std::uint8_t>(532, 0xEE));
  EXPECT_EQ(Retval(d), 0);
  EXPECT_EQ(Datalen(d), 532);
  EXPECT_EQ(admin_ring::U32(Reply(), 0), 0x00020006u);
  EXPECT_EQ(Reply()[4], 0x14);
  EXPECT_EQ(Reply()[5], 0);
  EXPECT_EQ(Reply()[531], 0);
  EXPECT_EQ(Retval(Send(0x0600)), Lan40gFirmware::kInvalid) << "no buffer";

  Send(0x0601, [](std::uint8_t* p) {
    p[20] = 0x10;
    p[21] = 0x02;
  });
  ASSERT_TRUE(firmware.phy_config.has_value());
  EXPECT_EQ((*firmware.phy_config)[4], 0x10);
  EXPECT_EQ((*firmware.phy_config)[5], 0x02);
  Send(0x0605, [](std::uint8_t* p) { p[16] = 2; });
  EXPECT_EQ(firmware.link_restarts, 1u);
  firmware.settings.return_codes[0x0605] = 1;
  EXPECT_EQ(Retval(Send(0x0605)), 1);
  EXPECT_EQ(firmware.link_restarts, 1u) << "a refused restart is not one";

  Lend(64);
  const sim::Lan40gLinkBytes down{.phy_type = 2, .speed = 4, .info = 0x60};
  firmware.SetLink(down);
  EXPECT_EQ(queue.counters.events, 0u) << "events off";
  Send(0x0607, [](std::uint8_t* p) { admin_ring::Put16(p, 16, 3); });
  firmware.SetLink({.phy_type = 20, .speed = 3, .info = 0x41, .an_info = 1, .ext_info = 2});
  firmware.SetLink({.phy_type = 20, .speed = 3, .info = 0x41, .an_info = 1, .ext_info = 2});
  ASSERT_EQ(queue.counters.events, 1u) << "one change, one event";
  const std::uint8_t* event = Slot(receive, 0);
  EXPECT_EQ(admin_ring::U16(event, 2), 0x0607);
  EXPECT_EQ(admin_ring::U16(event, 16), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(event + 18, event + 23), (std::vector<std::uint8_t>{20, 3, 0x41, 1, 2}));
  Send(0x0607, [](std::uint8_t* p) { admin_ring::Put16(p, 16, 2); });
  firmware.SetLink(down);
  EXPECT_EQ(queue.counters.events, 1u) << "events turned off";
  EXPECT_EQ(firmware.settings.link, down);
}

TEST_F(SimLan40gFirmware, SelfTestsFailByTheirBits) {
  firmware.settings.failing_tests = 0x0004;
  struct Case {
    std::uint16_t mask;
    std::uint16_t retval;
  };
  for (const Case& c : {Case{0x0004, Lan40gFirmware::kFailed}, Case{0x0002, 0}, Case{0x0001, 0}}) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(Retval(Send(0x0618, [&](std::uint8_t* p) { admin_ring::Put16(p, 16, c.mask); })), c.retval);
  }
}

TEST_F(SimLan40gFirmware, AlternateRamMovesDwordsInsideItsSizeOnly) {
  const auto write = [&](std::uint32_t a, std::uint32_t v, std::uint32_t a2, std::uint32_t v2) {
    return Retval(Send(0x0900, [&](std::uint8_t* p) {
      admin_ring::Put32(p, 16, a);
      admin_ring::Put32(p, 20, v);
      admin_ring::Put32(p, 24, a2);
      admin_ring::Put32(p, 28, v2);
    }));
  };
  EXPECT_EQ(write(41, 0x80000001, 38, 0x80000000), 0);
  EXPECT_EQ(write(2047, 7, 0xFFFFFFFF, 9), 0);
  EXPECT_EQ(firmware.alt_ram[41], 0x80000001u);
  EXPECT_EQ(firmware.alt_ram[38], 0x80000000u);
  EXPECT_EQ(firmware.alt_ram[2047], 7u);

  const std::uint8_t* d = Send(0x0902, [](std::uint8_t* p) {
    admin_ring::Put32(p, 16, 41);
    admin_ring::Put32(p, 24, 0xFFFFFFFF);
    admin_ring::Put32(p, 28, 0xABCD);
  });
  EXPECT_EQ(Retval(d), 0);
  EXPECT_EQ(admin_ring::U32(d, 20), 0x80000001u);
  EXPECT_EQ(admin_ring::U32(d, 28), 0xABCDu) << "no second address, no second value";
  d = Send(0x0902, [](std::uint8_t* p) {
    admin_ring::Put32(p, 16, 2047);
    admin_ring::Put32(p, 24, 38);
  });
  EXPECT_EQ(admin_ring::U32(d, 20), 7u);
  EXPECT_EQ(admin_ring::U32(d, 28), 0x80000000u);

  std::vector<std::uint8_t> dwords(12);
  for (std::size_t i = 0; i < dwords.size(); ++i) dwords[i] = static_cast<std::uint8_t>(0x10 + i);
  EXPECT_EQ(Retval(Send(
                0x0901,
                [](std::uint8_t* p) {
                  admin_ring::Put32(p, 16, 100);
                  admin_ring::Put32(p, 20, 3);
                },
                dwords, admin_ring::kDefault | admin_ring::kRead)),
            0);
  EXPECT_EQ(firmware.alt_ram[101], 0x17161514u);
  // The read's buffer is marked read-only, as software sends it, and still
  // comes back filled.
  d = Send(
      0x0903,
      [](std::uint8_t* p) {
        admin_ring::Put32(p, 16, 100);
        admin_ring::Put32(p, 20, 3);
      },
      std::vector<std::uint8_t>(12, 0), admin_ring::kDefault | admin_ring::kRead);
  EXPECT_EQ(Retval(d), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(Reply(), Reply() + 12), dwords);

  const std::array<std::uint32_t, Lan40gFirmware::kAltRamDwords> before = firmware.alt_ram;
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint32_t address, second, count;
    std::size_t buffer;
  };
  const Case cases[] = {
      {"write past the end", 0x0900, 2048, 0xFFFFFFFF, 0, 0},
      {"second write past the end", 0x0900, 0, 2048, 0, 0},
      {"read past the end", 0x0902, 0xFFFFFFFE, 0xFFFFFFFF, 0, 0},
      {"buffer write running off the end", 0x0901, 2047, 0, 2, 8},
      {"buffer read running off the end", 0x0903, 2046, 0, 3, 12},
      {"count wrapping", 0x0901, 1, 0, 0xFFFFFFFF, 8},
      {"count past the buffer", 0x0901, 0, 0, 3, 8},
      {"read count past the buffer", 0x0903, 0, 0, 3, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d = Send(
        c.opcode,
        [&](std::uint8_t* p) {
          admin_ring::Put32(p, 16, c.address);
          admin_ring::Put32(p, 24, c.second);
          if (c.opcode == 0x0901 || c.opcode == 0x0903) admin_ring::Put32(p, 20, c.count);
        },
        std::vector<std::uint8_t>(c.buffer, 0xEE), admin_ring::kDefault | admin_ring::kRead);
    EXPECT_EQ(Retval(d), Lan40gFirmware::kInvalid);
    if (c.buffer != 0) EXPECT_EQ(Reply()[0], 0xEE);
  }
  EXPECT_TRUE(firmware.alt_ram == before);

  EXPECT_EQ(Retval(Send(0x0904)), 0);
  EXPECT_TRUE(firmware.alt_ram_done);
}

TEST_F(SimLan40gFirmware, OneFirmwareAnswersOnBothQueues) {
  Rig alternate;
  firmware.Install(alternate.queue);
  Send(0x0106, [](std::uint8_t* p) {
    admin_ring::Put16(p, 16, 0x8000);
    p[25] = 0x99;
  });
  const std::uint8_t* d = alternate.Send(0x0106);
  EXPECT_EQ(d[25], 0x99);
  alternate.Send(0x0008, [](std::uint8_t* p) { admin_ring::Put16(p, 16, 1); });
  EXPECT_TRUE(firmware.nvm_owned);
  Send(0x0009, [](std::uint8_t* p) { admin_ring::Put16(p, 16, 1); });
  EXPECT_FALSE(firmware.nvm_owned);
}

}  // namespace
