// The fuse rows: each row's text from its fuse file, and "Not set" for a
// fuse the engine will not give.
#include "report/fuse_getters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/output.h"
#include "engine/wdx_transport.h"
#include "sim/standins/engine.h"
#include "support/getter_run.h"
#include "support/machines.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FuseGettersTest : public ::testing::Test {
 protected:
  FuseGettersTest() : use_(machine_) {
    ResetOutputState();
    ResetWdxTransport();
    test::AddEngine(machine_);
    machine_.engine().FindClient(test::kGeneral)->files.emplace();
  }
  ~FuseGettersTest() override {
    EXPECT_EQ(machine_.engine().open_handles, 0);
    EXPECT_TRUE(machine_.allocations.live.empty());
    machine_.RunExitHandlers();
  }
  sim::EngineFiles& Files() { return *machine_.engine().FindClient(test::kGeneral)->files; }

  sim::Machine machine_;
  sim::ScopedMachine use_;
};

TEST_F(FuseGettersTest, RowTexts) {
  const struct {
    const char* name;
    FeatureGetter getter;
    std::vector<std::pair<std::string, Bytes>> files;
    const char* value;
  } kCases[] = {
      {"ACM SVN", GetAcmSvnFpf, {{"/fpf/SbAcmSvn", {0x2A}}}, "0x2A"},
      {"KM SVN", GetKmSvnFpf, {{"/fpf/SbKmSvn", {0x00}}}, "0x0"},
      {"BSMM SVN", GetBsmmSvnFpf, {{"/fpf/SbBsmmSvn", {0xFF}}}, "0xFF"},
      {"OEM key hash",
       GetOemKeyHashFpf,
       {{"/fpf/OemCred", test::Counting(0xA0)}},
       "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"},
      {"OEM key hash zero",
       GetOemKeyHashFpf,
       {{"/fpf/OemCred", Bytes(32, 0)}},
       "0000000000000000000000000000000000000000000000000000000000000000"},
      {"Zarkel key",
       GetZarkelKeyFpf,
       {{"/fpf/ZarkelHash", test::Counting(0)}},
       "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"},
      {"force ACM 0x01", GetForceAcmFpf, {{"/fpf/SbPolicies", {0x01, 0x00}}}, "Enabled"},
      {"CPU debugging 0x01", GetCpuDebuggingFpf, {{"/fpf/SbPolicies", {0x01, 0x00}}}, "Enabled"},
      {"BSP init 0x01", GetBspInitFpf, {{"/fpf/SbPolicies", {0x01, 0x00}}}, "Enabled"},
      {"manifest ID 0x01", GetKeyManifestIdFpf, {{"/fpf/SbPolicies", {0x01, 0x00}}}, "0x0"},
      {"manifest ID all set", GetKeyManifestIdFpf, {{"/fpf/SbPolicies", {0xC0, 0x03}}}, "0xF"},
      {"manifest ID 0x0140", GetKeyManifestIdFpf, {{"/fpf/SbPolicies", {0x40, 0x01}}}, "0x5"},
      {"CPU debugging 0x06", GetCpuDebuggingFpf, {{"/fpf/SbPolicies", {0x06, 0x00}}}, "Disabled"},
      {"BSP init 0x06", GetBspInitFpf, {{"/fpf/SbPolicies", {0x06, 0x00}}}, "Disabled"},
      {"force ACM 0x06", GetForceAcmFpf, {{"/fpf/SbPolicies", {0x06, 0x00}}}, "Disabled"},
      {"protect BIOS", GetProtectBiosFpf, {{"/fpf/SbPolicies", {0x08, 0x00}}}, "Enabled"},
      {"protect BIOS off", GetProtectBiosFpf, {{"/fpf/SbPolicies", {0xF7, 0xFF}}}, "Disabled"},
      {"measured boot", GetMeasuredBootFpf, {{"/fpf/SbPolicies", {0x10, 0x00}}}, "Enabled"},
      {"verified boot", GetVerifiedBootFpf, {{"/fpf/SbPolicies", {0x20, 0x00}}}, "Enabled"},
      {"verified boot off", GetVerifiedBootFpf, {{"/fpf/SbPolicies", {0x10, 0x00}}}, "Disabled"},
      {"enforcement", GetEnforcementPolicyFpf, {{"/fpf/Enf0", {0x01}}, {"/fpf/Enf1", {0x01}}}, "0x3"},
      {"lockbox", GetLockboxFpf, {{"/fpf/LockboxEnabled", {0x01}}}, "Enabled"},
      {"lockbox off", GetLockboxFpf, {{"/fpf/LockboxEnabled", {0x02}}}, "Disabled"},
      {"lockbox override", GetLockboxOverrideFpf, {{"/fpf/LockboxOwr", {0x01}}}, "Enabled"},
      {"lockout counter", GetLockboxLockoutCounter, {{"/fpf/FtpmAH", {0x1F}}}, "0x1F"},
      {"EK revoked", GetEkRevokeState, {{"/fpf/FtpmEkRev", {0x01, 0x00}}}, "Revoked"},
      {"EK not revoked", GetEkRevokeState, {{"/fpf/FtpmEkRev", {0xFE, 0xFF}}}, "Not Revoked"},
      {"RTC clear", GetRtcClearDetectionFpf, {{"/fpf/DRTCC", {0x03}}}, "0x3"},
  };
  for (const auto& c : kCases) {
    Files().files.clear();
    for (const auto& [path, data] : c.files) Files().Add(path, data);
    const test::GetterOutcome got = test::RunGetter(c.getter);
    EXPECT_EQ(got.code, 0) << c.name;
    EXPECT_EQ(got.value, c.value) << c.name;
  }
  EXPECT_EQ(machine_.console.text, "");
}

// Any fuse read that fails shows "Not set" and is no error; the engine's
// status shows only in verbose output.
TEST_F(FuseGettersTest, NotSet) {
  SetVerboseOutput(1);
  Files().Add("/fpf/SbPolicies", {0x01, 0x00}).result = 3;
  Files().Add("/fpf/OemCred", Bytes(31, 0));  // one byte short
  Files().Add("/fpf/Enf0", {0x01});           // Enf1 missing
  const FeatureGetter kGetters[] = {GetForceAcmFpf, GetOemKeyHashFpf, GetEnforcementPolicyFpf, GetLockboxFpf,
                                    GetAcmSvnFpf};
  for (FeatureGetter getter : kGetters) {
    const test::GetterOutcome got = test::RunGetter(getter);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.value, "Not set");
  }
  EXPECT_NE(machine_.console.text.find("FW returned status: 0x3\n"), std::string::npos);

  machine_.engine().present = false;
  const test::GetterOutcome got = test::RunGetter(GetZarkelKeyFpf);
  EXPECT_EQ(got.code, 0);
  EXPECT_EQ(got.value, "Not set");
}

}  // namespace

namespace {

TEST(FuseGettersDefaultMachine, Values) {
  test::ExpectDefaultMachineValues({
      {GetAcmSvnFpf, "0x2"},
      {GetKmSvnFpf, "0x1"},
      {GetBsmmSvnFpf, "0x0"},
      {GetOemKeyHashFpf, "3F8A1C6E52D907B4E1A64C289B0F7D35C6429E810DB357FA68E21C94A75B03DE"},
      {GetForceAcmFpf, "Enabled"},
      {GetProtectBiosFpf, "Enabled"},
      {GetMeasuredBootFpf, "Enabled"},
      {GetVerifiedBootFpf, "Enabled"},
      {GetCpuDebuggingFpf, "Enabled"},
      {GetBspInitFpf, "Enabled"},
      {GetKeyManifestIdFpf, "0x1"},
      {GetEnforcementPolicyFpf, "0x1"},
      {GetLockboxFpf, "Enabled"},
      {GetLockboxOverrideFpf, "Disabled"},
      {GetLockboxLockoutCounter, "0x0"},
      {GetEkRevokeState, "Not Revoked"},
      {GetRtcClearDetectionFpf, "0x0"},
      {GetZarkelKeyFpf, "B21E5F0793C4A86D2F71E0B945D83A6C1E09F2B78C6D4153A0E97B2F64C81D3E"},
  });
}

}  // namespace
