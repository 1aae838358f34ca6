// The rows that show the engine's configuration: boot-policy and key values
// beside the fuse rows, the NFC pads and the display ports, each from its
// NVAR variable, and "Not set" for a variable the engine will not give.
#include "report/nvar_getters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/standins/engine.h"
#include "support/getter_run.h"
#include "support/nvar_machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A port configuration in the hashed form the rows ask for.
Bytes Ports(std::uint8_t first) {
  Bytes bytes(32, 0);
  bytes[0] = first;
  return bytes;
}

using NvarGettersTest = test::NvarMachineTest;

struct File {
  std::string path;
  Bytes data;
  sim::FileForm form = sim::FileForm::kContents;
};

TEST_F(NvarGettersTest, RowTexts) {
  const struct {
    const char* name;
    FeatureGetter getter;
    File file;
    const char* value;
  } kCases[] = {
      {"OEM key hash",
       GetOemKeyHashWarden,
       {"/home/secureboot/pubkeyhash", test::Counting(0xA0)},
       "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"},
      {"Zarkel key",
       GetZarkelKeyWarden,
       {"/home/pmp/zarkel_hash", test::Counting(0)},
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"},
      {"force ACM", GetForceAcmWarden, {"/home/secureboot/bootpolres", {0x01, 0x00}}, "Enabled"},
      {"force ACM off", GetForceAcmWarden, {"/home/secureboot/bootpolres", {0xFE, 0xFF}}, "Disabled"},
      {"protect BIOS", GetProtectBiosWarden, {"/home/secureboot/bootpolres", {0x08, 0x00}}, "Enabled"},
      {"protect BIOS off", GetProtectBiosWarden, {"/home/secureboot/bootpolres", {0xF7, 0x00}}, "Disabled"},
      {"CPU debugging bit set", GetCpuDebuggingWarden, {"/home/secureboot/bootpolres", {0x02, 0x00}}, "Disabled"},
      {"CPU debugging bit clear", GetCpuDebuggingWarden, {"/home/secureboot/bootpolres", {0xFD, 0x00}}, "Enabled"},
      {"BSP init bit set", GetBspInitWarden, {"/home/secureboot/bootpolres", {0x04, 0x00}}, "Disabled"},
      {"BSP init bit clear", GetBspInitWarden, {"/home/secureboot/bootpolres", {0x0B, 0x00}}, "Enabled"},
      {"measured boot", GetMeasuredBootWarden, {"/home/secureboot/bootpoltype", {0x01, 0x00}}, "Enabled"},
      {"measured boot off", GetMeasuredBootWarden, {"/home/secureboot/bootpoltype", {0x02, 0x00}}, "Disabled"},
      {"verified boot", GetVerifiedBootWarden, {"/home/secureboot/bootpoltype", {0x02, 0x00}}, "Enabled"},
      {"verified boot off", GetVerifiedBootWarden, {"/home/secureboot/bootpoltype", {0x01, 0x00}}, "Disabled"},
      {"key manifest 0x3C", GetKeyManifestIdWarden, {"/home/secureboot/kmid", {0x3C, 0x00}}, "0xF"},
      {"key manifest 0xC3", GetKeyManifestIdWarden, {"/home/secureboot/kmid", {0xC3, 0xFF}}, "0x0"},
      {"enforcement 3", GetEnforcementPolicyWarden, {"/home/secureboot/enfpolicy", {0x03, 0x00}}, "0x3"},
      {"enforcement 0xFE", GetEnforcementPolicyWarden, {"/home/secureboot/enfpolicy", {0xFE, 0x00}}, "0x2"},
      {"lockbox", GetLockboxWarden, {"/home/policy/skumgr/ftpm_enable", {0x01}}, "Enabled"},
      {"lockbox 0", GetLockboxWarden, {"/home/policy/skumgr/ftpm_enable", {0x00}}, "Disabled"},
      // The raw value, not the listed bit: any nonzero byte.
      {"lockbox 2", GetLockboxWarden, {"/home/policy/skumgr/ftpm_enable", {0x02}}, "Enabled"},
      {"lockbox override", GetLockboxOverrideWarden, {"/home/policy/skumgr/lockbox_owr", {0x01}}, "Enabled"},
      {"lockbox override 0", GetLockboxOverrideWarden, {"/home/policy/skumgr/lockbox_owr", {0x00}}, "Disabled"},
      {"reset pad", GetNfcResetPin, {"/home/gpio/warden_pins", test::PinRecords({{1, 2, 7}, {0, 3, 9}})}, "GPP_D_9"},
      {"IRQ pad", GetNfcIrqPin, {"/home/gpio/warden_pins", test::PinRecords({{0, 0, 5}, {1, 2, 7}})}, "GPP_C_7"},
      {"update pad", GetNfcDfuPin, {"/home/gpio/warden_pins", test::PinRecords({{8, 9, 11}})}, "GPD_11"},
      {"pad past its group", GetNfcResetPin, {"/home/gpio/warden_pins", test::PinRecords({{0, 6, 8}})}, ""},
      {"group without pads", GetNfcResetPin, {"/home/gpio/warden_pins", test::PinRecords({{0, 7, 0}})}, ""},
      // The ports come from the value's own bytes, whichever form is read.
      {"LSPCON 0x06", GetLspconPorts, {"/home/pmp/lspcon_port", Ports(0x06), sim::FileForm::kHashed}, "B"},
      {"LSPCON 0x01", GetLspconPorts, {"/home/pmp/lspcon_port", Ports(0x01), sim::FileForm::kHashed}, "A"},
      {"LSPCON 0x10", GetLspconPorts, {"/home/pmp/lspcon_port", Ports(0x10), sim::FileForm::kHashed}, "E"},
      {"LSPCON 0x20", GetLspconPorts, {"/home/pmp/lspcon_port", Ports(0x20), sim::FileForm::kHashed}, "None"},
      {"5K 0x0C", Get5kPorts, {"/home/pmp/hdcp_ports", Ports(0x0C), sim::FileForm::kHashed}, "C"},
      {"5K 0x00", Get5kPorts, {"/home/pmp/hdcp_ports", Ports(0x00), sim::FileForm::kHashed}, "None"},
      // A value shorter than the row's 32 bytes: its first byte all the same.
      {"LSPCON 1 byte", GetLspconPorts, {"/home/pmp/lspcon_port", {0x08}, sim::FileForm::kHashed}, "D"},
      {"LSPCON 2 bytes", GetLspconPorts, {"/home/pmp/lspcon_port", {0x08, 0x01}, sim::FileForm::kHashed}, "D"},
      {"LSPCON 5 bytes", GetLspconPorts, {"/home/pmp/lspcon_port", {0x08, 0, 0, 0, 1}, sim::FileForm::kHashed}, "D"},
      {"5K 1 byte", Get5kPorts, {"/home/pmp/hdcp_ports", {0x06}, sim::FileForm::kHashed}, "B"},
      {"5K 1 byte 0x00", Get5kPorts, {"/home/pmp/hdcp_ports", {0x00}, sim::FileForm::kHashed}, "None"},
  };
  for (const auto& c : kCases) {
    Files().files.clear();
    Files().Add(c.file.path, c.file.data, c.file.form);
    const test::GetterOutcome got = test::RunGetter(c.getter);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");
  EXPECT_EQ(test::RunGetter(GetHdcpPorts).value, "\n");
}

// The rows ask for what their variables hold: raw reads of the row's size,
// the port rows in the hashed form.
TEST_F(NvarGettersTest, Requests) {
  const struct {
    FeatureGetter getter;
    const char* path;
    std::uint32_t count;
    std::uint8_t form;
  } kCases[] = {
      {GetOemKeyHashWarden, "/home/secureboot/pubkeyhash", 32, 0},
      {GetForceAcmWarden, "/home/secureboot/bootpolres", 2, 0},
      {GetKeyManifestIdWarden, "/home/secureboot/kmid", 2, 0},
      {GetLockboxWarden, "/home/policy/skumgr/ftpm_enable", 1, 0},
      {GetNfcIrqPin, "/home/gpio/warden_pins", 80, 0},
      {Get5kPorts, "/home/pmp/hdcp_ports", 32, 1},
  };
  for (const auto& c : kCases) {
    Files().reads.clear();
    test::RunGetter(c.getter);
    ASSERT_EQ(Files().reads.size(), 1u) << c.path;
    EXPECT_EQ(Files().reads[0].path, c.path);
    EXPECT_EQ(Files().reads[0].offset, 0u) << c.path;
    EXPECT_EQ(Files().reads[0].count, c.count) << c.path;
    EXPECT_EQ(Files().reads[0].form, c.form) << c.path;
  }
}

// A variable that cannot be read shows "Not set" and is no error; only the
// lockbox row and the raw reads say why, at level 3.
TEST_F(NvarGettersTest, NotSet) {
  Files().Add("/home/secureboot/bootpolres", {0x01, 0x00}).result = 3;
  Files().Add("/home/secureboot/pubkeyhash", Bytes(31, 0));  // one byte short: read, rest zero
  const std::string lockbox =
      "\nError 57: Failed getting variable \"Arvane(R) Lockbox Supported\",\n"
      "Please make sure you are running on appropriate SKU\n\n\n";
  const struct {
    FeatureGetter getter;
    bool printed;
  } kRows[] = {
      {GetForceAcmWarden, true},   {GetMeasuredBootWarden, true}, {GetLockboxWarden, true},
      {GetLockboxOverrideWarden, false}, {GetNfcResetPin, false},     {GetLspconPorts, false},
      {Get5kPorts, false},
  };
  for (const auto& row : kRows) {
    machine_.console.text.clear();
    const test::GetterOutcome got = test::RunGetter(row.getter);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.value, "Not set");
    EXPECT_EQ(!machine_.console.text.empty(), row.printed) << machine_.console.text;
  }
  machine_.console.text.clear();
  EXPECT_EQ(test::RunGetter(GetLockboxWarden).value, "Not set");
  EXPECT_EQ(machine_.console.text, lockbox);
  // A short value is what the engine holds, padded with zeros.
  EXPECT_EQ(test::RunGetter(GetOemKeyHashWarden).value, std::string(64, '0'));

  machine_.engine().present = false;
  machine_.console.text.clear();
  const test::GetterOutcome got = test::RunGetter(GetZarkelKeyWarden);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, "Not set");
}

TEST_F(NvarGettersTest, MissingValueText) {
  const std::string kLine = "\nError 3: Internal Error. Unexpected error occurred \n";
  for (FeatureGetter getter : {GetHdcpPorts, GetLspconPorts, Get5kPorts}) {
    machine_.console.text.clear();
    EXPECT_EQ(getter(nullptr), 3);
    EXPECT_EQ(machine_.console.text, kLine);
  }
}

}  // namespace

namespace {

TEST(NvarGettersDefaultMachine, Values) {
  test::ExpectDefaultMachineValues({
      {GetOemKeyHashWarden, "3F8A1C6E52D907B4E1A64C289B0F7D35C6429E810DB357FA68E21C94A75B03DE"},
      {GetZarkelKeyWarden, "B21E5F0793C4A86D2F71E0B945D83A6C1E09F2B78C6D4153A0E97B2F64C81D3E"},
      {GetForceAcmWarden, "Enabled"},
      {GetProtectBiosWarden, "Enabled"},
      {GetCpuDebuggingWarden, "Enabled"},
      {GetBspInitWarden, "Enabled"},
      {GetMeasuredBootWarden, "Enabled"},
      {GetVerifiedBootWarden, "Enabled"},
      {GetKeyManifestIdWarden, "0x1"},
      {GetEnforcementPolicyWarden, "0x1"},
      {GetLockboxWarden, "Enabled"},
      {GetLockboxOverrideWarden, "Disabled"},
      {GetNfcResetPin, "GPP_D_9"},
      {GetNfcIrqPin, "GPP_D_10"},
      {GetNfcDfuPin, "GPP_B_14"},
      {GetLspconPorts, "C"},
      {Get5kPorts, "A"},
      {GetHdcpPorts, "\n"},
  });
}

}  // namespace
