// The version, identity and wireless-LAN rows: words the feature preparation
// stored, the chipset's revision, the driver and service versions, the NFC
// client's version, the wireless micro-code partition and the wireless card
// on the bus.
#include "report/version_getters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/output.h"
#include "engine/fwu_client.h"
#include "engine/wdx_transport.h"
#include "platform/kpa_glue.h"
#include "report/capability_words.h"
#include "report/feature_getters.h"
#include "sim/standins/engine.h"
#include "sim/machine.h"
#include "support/getter_run.h"
#include "support/machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const os::Guid kNfc = *sim::ParseGuid("{D2DE1625-382D-417D-48A4-EFABBA8A1206}");
const Bytes kNfcRequest = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};

const std::string kNfcLine =
    "\nError 85: Communication error between application and Arvane(R) Warden module (NFC client)\n";

// A platform with the physical-access library started, the engine's
// firmware-update and general clients, and an NFC client with firmware 3.2.1F.
class VersionGettersTest : public ::testing::Test {
 public:
  VersionGettersTest() : use_(machine_) {
    ResetOutputState();
    ResetWdxTransport();
    ResetFwuClient();
    ResetCapabilityWords();
    ResetKpaGlue();
    test::AddPlatform(machine_);
    test::AddEngine(machine_);
    machine_.engine().AddClient(kNfc, 64).nfc.emplace().version = {0x03, 0x02, 0x1F};
    EXPECT_NE(InitKPADriver(), 0);
  }
  ~VersionGettersTest() override {
    DestroyKPA();
    ResetFwuClient();
    ResetWdxTransport();
    EXPECT_EQ(machine_.engine().open_handles, 0);
    EXPECT_TRUE(machine_.handles.open.empty());
    EXPECT_EQ(machine_.registry().open_keys, 0);
    EXPECT_TRUE(machine_.allocations.live.empty());
    machine_.RunExitHandlers();
  }
  sim::EngineClient& Client(const os::Guid& guid) { return *machine_.engine().FindClient(guid); }
  // The firmware version block as the preparation stored it.
  static void StoreVersionInfo(std::uint32_t vendor, const std::uint16_t (&parts)[4]) {
    std::memcpy(FwVersionInfo + 16, &vendor, sizeof(vendor));
    std::memcpy(FwVersionInfo + 28, parts, sizeof(parts));
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

// The rows that read what the feature preparation stored ask nothing.
TEST_F(VersionGettersTest, StoredWordsToText) {
  const struct Case {
    const char* name;
    FeatureGetter getter;
    std::uint32_t capabilities;
    std::uint32_t vendor;
    std::uint16_t parts[4];
    const char* value;
  } kCases[] = {
      {"SKU H", GetFwVersion, 0x100, 0, {16, 1, 25, 1258}, "16.1.25.1258 H"},
      {"bits 8 and 9 both set", GetFwVersion, 0x300, 0, {16, 1, 25, 1258}, "16.1.25.1258 H"},
      {"SKU LP", GetFwVersion, 0x200, 0, {16, 1, 25, 1258}, "16.1.25.1258 LP"},
      {"no SKU bit", GetFwVersion, 0xFFFFFCFF, 0, {16, 1, 25, 1258}, "16.1.25.1258 Unknown"},
      // The parts are unsigned 16-bit words.
      {"large parts", GetFwVersion, 0x100, 0, {65535, 0, 32768, 7}, "65535.0.32768.7 H"},
      {"vendor", GetVendorId, 0, 0x7A1C, {}, "7A1C"},
      {"vendor all ones", GetVendorId, 0, 0xFFFFFFFF, {}, "FFFFFFFF"},
      {"capabilities", GetFwCapabilitiesValue, 0x20005, 0, {}, "0x00020005"},
      {"capabilities all ones", GetFwCapabilitiesValue, 0xFFFFFFFF, 0, {}, "0xFFFFFFFF"},
  };
  for (const Case& c : kCases) {
    FwCapabilities = c.capabilities;
    StoreVersionInfo(c.vendor, c.parts);
    const test::GetterOutcome got = test::RunGetter(c.getter);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
  }
  EXPECT_TRUE(machine_.engine().controls.empty());
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(VersionGettersTest, StrellVersionIsTheChipsetRevision) {
  const struct {
    std::uint32_t dword;
    const char* value;
  } kCases[] = {{0x06010011, "11"}, {0x0601000A, "A"}, {0x060100F0, "F0"}, {0x06010000, "0"}};
  sim::PciFunction& lpc = *machine_.pci().Find(sim::Pci::Key(0, 31, 0));
  for (const auto& c : kCases) {
    lpc.SetDword(8, c.dword);
    const test::GetterOutcome got = test::RunGetter(GetStrellVersion);
    EXPECT_EQ(got.code, 0) << c.value;
    EXPECT_EQ(got.value, c.value);
  }
}

// The driver version is the one the last connect recorded.
TEST_F(VersionGettersTest, WdxDriverVersionAfterAConnect) {
  EXPECT_EQ(test::RunGetter(GetWdxDriverVersion).value, "0.0.0.0") << "no connect yet";
  machine_.engine().version[3] = 65535;
  ASSERT_EQ(test::RunGetter(GetNfcFwVersion).code, 0);
  const test::GetterOutcome got = test::RunGetter(GetWdxDriverVersion);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, "2251.4.2.65535");
}

TEST_F(VersionGettersTest, NfcRepliesToText) {
  const struct Case {
    const char* name;
    std::function<void(VersionGettersTest&)> set_up;
    const char* value;
  } kCases[] = {
      {"version", [](VersionGettersTest&) {}, "3.2.1F"},
      {"no version", [](VersionGettersTest& t) { t.Client(kNfc).nfc->available = false; }, "Not Available"},
      // Byte 1 set: whatever the version bytes hold is not shown.
      {"byte 1 is 1", [](VersionGettersTest& t) { t.Client(kNfc).OnFirst({}, sim::Reply(25).U8(1, 1).U8(12, 9)); },
       "Not Available"},
      {"byte 1 is 0x80", [](VersionGettersTest& t) { t.Client(kNfc).OnFirst({}, sim::Reply(2).U8(1, 0x80)); },
       "Not Available"},
      {"largest parts", [](VersionGettersTest& t) { t.Client(kNfc).OnFirst({}, sim::Reply(15).U8(12, 0xFF).U8(13, 0).U8(14, 0xAB)); },
       "FF.0.AB"},
  };
  for (const Case& c : kCases) {
    c.set_up(*this);
    const test::GetterOutcome got = test::RunGetter(GetNfcFwVersion);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
    ASSERT_FALSE(Client(kNfc).requests.empty());
    EXPECT_EQ(Client(kNfc).requests.back(), kNfcRequest) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");
}

// A reply that stops before the bytes the row reads, a client whose
// messages are too short for the reply, and a lost reply.
TEST_F(VersionGettersTest, NfcFailures) {
  const struct Case {
    const char* name;
    std::function<void(VersionGettersTest&)> set_up;
    int code;
    std::string printed;
  } kCases[] = {
      {"empty reply", [](VersionGettersTest& t) { t.Client(kNfc).OnFirst({}, {}); }, 41, kNfcLine},
      {"status only", [](VersionGettersTest& t) { t.Client(kNfc).OnFirst({}, {0}); }, 32, test::kUnexpectedLine},
      {"no version bytes", [](VersionGettersTest& t) { t.Client(kNfc).OnFirst({}, sim::Reply(12)); }, 32,
       test::kUnexpectedLine},
      {"version cut", [](VersionGettersTest& t) { t.Client(kNfc).OnFirst({}, sim::Reply(14).U8(12, 3).U8(13, 2)); }, 32,
       test::kUnexpectedLine},
      {"messages of 24 bytes", [](VersionGettersTest& t) { t.Client(kNfc).max_message_length = 24; }, 43,
       test::kTooSmallLine},
      {"reply lost", [](VersionGettersTest& t) { t.machine_.engine().read_fault = sim::IoFault::kFailsAtOnce; }, 41,
       kNfcLine},
  };
  for (const Case& c : kCases) {
    machine_.console.text.clear();
    Client(kNfc).max_message_length = 64;
    c.set_up(*this);
    const test::GetterOutcome got = test::RunGetter(GetNfcFwVersion);
    EXPECT_EQ(got.code, c.code) << c.name;
    EXPECT_EQ(got.value, "") << c.name;
    EXPECT_EQ(machine_.console.text, c.printed) << c.name;
  }
}

TEST_F(VersionGettersTest, KelvoVersion) {
  constexpr char kExe[] = "C:\\Program Files (x86)\\Arvane\\Kelvo\\Kelvo.exe";
  EXPECT_EQ(test::RunGetter(GetKelvoVersion).value, "Not Available") << "no service";
  machine_.services().Add("Kelvo", std::string("\"") + kExe + "\"");
  EXPECT_EQ(test::RunGetter(GetKelvoVersion).value, "Not Available") << "no version resource";
  sim::FileVersion version;
  version.product_ms = 0x08CB0004;
  version.product_ls = 0x00020437;
  machine_.services().SetVersion(kExe, version);
  const test::GetterOutcome got = test::RunGetter(GetKelvoVersion);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, "2251.4.2.1079");
  EXPECT_EQ(machine_.console.text, "");
}

// The maker's wireless adapter in the network class key; its texts are
// copied as they stand, percent signs included. The hardware row asks with
// room for 255 characters only.
TEST_F(VersionGettersTest, WirelessAdapterVersions) {
  const std::string key = std::string(test::kClassKey) + "\\0001";
  const auto adapter = [&](const std::string& driver, const std::string& hardware) {
    machine_.registry().SetString(key, "DriverDesc", "Arvane(R) Kesa Wireless 7650");
    machine_.registry().SetString(key, "NetType", "WLAN");
    machine_.registry().SetString(key, "NetCfgInstanceId", "{6A1F83B2-5E0C-4D7A-9F61-2C4B8E0D1A35}");
    machine_.registry().SetString(key, "DriverVersion", driver);
    machine_.registry().SetString(key, "HardwareVersion", hardware);
  };
  const std::string long_text(300, '7');
  const struct Case {
    const char* name;
    std::string driver, hardware;
    std::string driver_value, hardware_value;
  } kCases[] = {
      {"versions", "23.60.1.2", "Rev 1A", "23.60.1.2", "Rev 1A"},
      {"percent signs", "%s%n %d", "100% %x", "%s%n %d", "100% %x"},
      {"long texts", long_text, long_text, long_text, "Not Available"},
  };
  machine_.services().Add("Netkesa", "netkesa.sys").devices.push_back("{6A1F83B2-5E0C-4D7A-9F61-2C4B8E0D1A35}");
  for (const Case& c : kCases) {
    adapter(c.driver, c.hardware);
    const test::GetterOutcome driver = test::RunGetter(GetWirelessDriverVersion);
    const test::GetterOutcome hardware = test::RunGetter(GetWirelessHardwareVersion);
    EXPECT_EQ(driver.code, 0) << c.name;
    EXPECT_EQ(driver.value, c.driver_value) << c.name;
    EXPECT_EQ(hardware.code, 0) << c.name;
    EXPECT_EQ(hardware.value, c.hardware_value) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(VersionGettersTest, WirelessAdapterVersionsWithoutTheClassKey) {
  // 65 is reported, and is one of the codes that print nothing.
  EXPECT_EQ(test::RunGetter(GetWirelessDriverVersion).code, 65);
  EXPECT_EQ(test::RunGetter(GetWirelessHardwareVersion).code, 65);
  EXPECT_EQ(machine_.console.text, "");

  // A class key without the maker's wireless adapter is no failure.
  machine_.console.text.clear();
  machine_.registry().SetString(std::string(test::kClassKey) + "\\0000", "DriverDesc", "Wired Ethernet");
  EXPECT_EQ(test::RunGetter(GetWirelessDriverVersion).value, "Not Available");
  EXPECT_EQ(test::RunGetter(GetWirelessHardwareVersion).value, "Not Available");
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(VersionGettersTest, WirelessMicrocodePartition) {
  const auto wcod = [](std::uint32_t first, std::uint32_t second) {
    return sim::Reply(72).U32(20, 1).Text(24, "WCOD").U32(40, first).U32(48, second).bytes();
  };
  const struct Case {
    const char* name;
    Bytes reply;
    const char* mismatch;
    const char* id;
    const char* card;
  } kCases[] = {
      {"equal", wcod(0x2E, 0x2E), "No", "0x002E", "Unknown"},
      {"differing", wcod(0x1234, 0x1235), "Yes", "0x1234", "Unknown"},
      // The card is looked up by the ID's low 16 bits.
      {"a card's ID", wcod(0x00054B42, 0x4B42), "Yes", "0x54B42", "Arvane(R) Wireless-AC 3882"},
      {"an unsupported card's ID", wcod(0x4B12, 0x4B12), "No", "0x4B12", "Arvane(R) Wireless-N 3834"},
      {"after another record",
       sim::Reply(120).U32(20, 2).Text(24, "LOCL").U32(40, 0x4BD2).Text(72, "WCOD").U32(88, 0x4BC0).U32(96, 0x4BC0),
       "No", "0x4BC0", "Arvane(R) Kesa Wireless-AX 4008"},
      {"no records", sim::Reply(24), "No", "0x0000", "Unknown"},
      // A record the count names but the reply does not hold whole.
      {"record cut", sim::Reply(71).U32(20, 1).Text(24, "WCOD").U32(40, 0x4B42).U32(48, 7), "No", "0x0000",
       "Unknown"},
  };
  for (const Case& c : kCases) {
    Client(test::kFwu).OnFirst(test::kPartitionsRequest, c.reply);
    const auto sent = Client(test::kFwu).requests.size();
    const struct {
      FeatureGetter getter;
      const char* value;
    } kRows[] = {{GetWirelessUcodeMismatch, c.mismatch}, {GetWirelessUcodeId, c.id}, {GetWirelessLanInFw, c.card}};
    for (const auto& row : kRows) {
      const test::GetterOutcome got = test::RunGetter(row.getter);
      EXPECT_EQ(got.code, 0) << c.name;
      EXPECT_EQ(got.value, row.value) << c.name;
    }
    EXPECT_EQ(Client(test::kFwu).requests.size(), sent + 3) << c.name << ": each row asks itself";
    EXPECT_EQ(Client(test::kFwu).requests.back(), test::kPartitionsRequest);
  }
  EXPECT_EQ(machine_.console.text, "");
}

TEST_F(VersionGettersTest, WirelessMicrocodeFailures) {
  for (FeatureGetter getter : {GetWirelessUcodeMismatch, GetWirelessUcodeId, GetWirelessLanInFw}) {
    machine_.console.text.clear();
    machine_.engine().read_fault = sim::IoFault::kFailsAtOnce;
    test::GetterOutcome got = test::RunGetter(getter);
    EXPECT_EQ(got.code, 41);
    EXPECT_EQ(got.value, "");
    EXPECT_EQ(machine_.console.text, test::kFwuLine);
    machine_.engine().read_fault = sim::IoFault::kNone;

    // The client's messages cannot hold the reply: refused, and reported
    // again by the row.
    machine_.console.text.clear();
    Client(test::kFwu).max_message_length = 231;
    got = test::RunGetter(getter);
    EXPECT_EQ(got.code, 43);
    EXPECT_EQ(got.value, "");
    EXPECT_EQ(machine_.console.text, test::kTooSmallLine + "\nError 43: Application or driver internal error \n");
    Client(test::kFwu).max_message_length = 2048;
  }
}

TEST_F(VersionGettersTest, WirelessCardOnTheBus) {
  const struct Case {
    const char* name;
    std::function<void(sim::Machine&)> set_up;
    const char* hardware;
    const char* id;
  } kCases[] = {
      {"no card", [](sim::Machine&) {}, "No Arvane WLAN card installed", "No Arvane WLAN card installed"},
      {"unsupported card", [](sim::Machine& m) { test::AddWirelessCard(m, 3, 0x4B12, false); },
       "No supported Arvane WLAN card installed", "No supported Arvane WLAN card installed"},
      {"supported card", [](sim::Machine& m) { test::AddWirelessCard(m, 3, 0x4BC0, true); },
       "Arvane(R) Kesa Wireless-AX 4008", "0x4BC0"},
  };
  for (const Case& c : kCases) {
    c.set_up(machine_);
    const test::GetterOutcome hardware = test::RunGetter(GetWirelessLanHardware);
    const test::GetterOutcome id = test::RunGetter(GetWirelessHardwareId);
    EXPECT_EQ(hardware.code, 0) << c.name;
    EXPECT_EQ(hardware.value, c.hardware) << c.name;
    EXPECT_EQ(id.code, 0) << c.name;
    EXPECT_EQ(id.value, c.id) << c.name;
  }
}

// The bundled machine answers every row with a plausible value, quietly.
TEST(VersionGettersOnTheDefaultMachine, EngineAndHostRows) {
  test::ExpectDefaultMachineValues({
      {GetNfcFwVersion, "3.2.1F"},
      {GetWdxDriverVersion, "2251.4.2.1079"},  // recorded by the connect before
      {GetKelvoVersion, "2251.4.2.1079"},
      {GetWirelessDriverVersion, "23.60.1.2"},
      {GetWirelessHardwareVersion, "Rev 1A"},
      {GetWirelessUcodeMismatch, "No"},
      {GetWirelessUcodeId, "0x4B82"},
      {GetWirelessLanInFw, "Arvane(R) Kesa Wireless-AC 3946"},
  });
}

// The rows that read stored words and the bus, after the preparation.
TEST(VersionGettersOnTheDefaultMachine, StoredWordsAndBusRows) {
  sim::Machine machine;
  ASSERT_EQ(machine.LoadDescription(sim::kDefaultMachineDescription, "default.toml"), "");
  sim::ScopedMachine use(machine);
  ResetOutputState();
  ResetWdxTransport();
  ResetFwuClient();
  ResetKpaGlue();
  ASSERT_NE(InitKPADriver(), 0);
  ASSERT_EQ(LoadFwFeatureInfo(), 0);
  EXPECT_EQ(test::RunGetter(GetVendorId).value, "7A1C");
  EXPECT_EQ(test::RunGetter(GetFwVersion).value, "16.1.25.1258 H");
  EXPECT_EQ(test::RunGetter(GetFwCapabilitiesValue).value, "0xA0020105");
  EXPECT_EQ(test::RunGetter(GetStrellVersion).value, "10");
  EXPECT_EQ(test::RunGetter(GetWirelessLanHardware).value, "Arvane(R) Kesa Wireless-AC 3946");
  EXPECT_EQ(test::RunGetter(GetWirelessHardwareId).value, "0x4B82");
  EXPECT_EQ(machine.console.text, "");
  DestroyKPA();
  ResetFwuClient();
  ResetCapabilityWords();
  machine.RunExitHandlers();
}

}  // namespace
