#include "report/fuse_getters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/messages.h"
#include "engine/general_client.h"
#include "report/feature_getters.h"
#include "report/getter_values.h"

namespace {

constexpr std::uint32_t kHashSize = 32;
constexpr const char* kNotSet = "Not set";

enum class FuseText {
  kHexByte,      // "0x%X" of byte 0
  kHash,         // the 32 bytes, "%02X" each
  kBitEnabled,   // the bit set: "Enabled"
  kBitDisabled,  // the bit set: "Disabled"
  kKeyManifest,  // "0x%X" of bits 6-9 of the 16-bit value
  kRevoked,      // bit 0: "Revoked"
};

struct FuseRow {
  const char* path;
  std::uint32_t size;
  FuseText text;
  unsigned bit;
};

constexpr FuseRow kAcmSvn = {"/fpf/SbAcmSvn", 1, FuseText::kHexByte, 0};
constexpr FuseRow kKmSvn = {"/fpf/SbKmSvn", 1, FuseText::kHexByte, 0};
constexpr FuseRow kBsmmSvn = {"/fpf/SbBsmmSvn", 1, FuseText::kHexByte, 0};
constexpr FuseRow kOemKeyHash = {"/fpf/OemCred", kHashSize, FuseText::kHash, 0};
constexpr FuseRow kForceAcm = {"/fpf/SbPolicies", 2, FuseText::kBitEnabled, 0};
constexpr FuseRow kProtectBios = {"/fpf/SbPolicies", 2, FuseText::kBitEnabled, 3};
constexpr FuseRow kMeasuredBoot = {"/fpf/SbPolicies", 2, FuseText::kBitEnabled, 4};
constexpr FuseRow kVerifiedBoot = {"/fpf/SbPolicies", 2, FuseText::kBitEnabled, 5};
constexpr FuseRow kCpuDebugging = {"/fpf/SbPolicies", 2, FuseText::kBitDisabled, 1};
constexpr FuseRow kBspInit = {"/fpf/SbPolicies", 2, FuseText::kBitDisabled, 2};
constexpr FuseRow kKeyManifestId = {"/fpf/SbPolicies", 2, FuseText::kKeyManifest, 0};
constexpr FuseRow kLockoutCounter = {"/fpf/FtpmAH", 1, FuseText::kHexByte, 0};
constexpr FuseRow kEkRevoke = {"/fpf/FtpmEkRev", 2, FuseText::kRevoked, 0};
constexpr FuseRow kRtcClear = {"/fpf/DRTCC", 1, FuseText::kHexByte, 0};
constexpr FuseRow kZarkelKey = {"/fpf/ZarkelHash", kHashSize, FuseText::kHash, 0};

[[nodiscard]] int ShowFuse(char* value, const FuseRow& row) {
  std::uint8_t reply[kFileReplyBufferSize];
  std::uint8_t bytes[kHashSize] = {};
  if (ReadFpfFile(row.path, reply, row.size) != 0 ||
      CopyBytes(bytes, sizeof(bytes), reply + kFileReplyDataAt, row.size) != 0) {
    return WriteFeatureValue(value, kNotSet);
  }
  const bool bit_set = ((bytes[0] >> row.bit) & 0x01) != 0;
  switch (row.text) {
    case FuseText::kHexByte:
      return WriteFeatureHex(value, bytes[0]);
    case FuseText::kHash:
      return WriteFeatureHexBytes(value, bytes, kHashSize);
    case FuseText::kBitEnabled:
      return WriteFeatureValue(value, bit_set ? "Enabled" : "Disabled");
    case FuseText::kBitDisabled:
      return WriteFeatureValue(value, bit_set ? "Disabled" : "Enabled");
    case FuseText::kKeyManifest:
      return WriteFeatureHex(value, ((bytes[0] | bytes[1] << 8) >> 6) & 0x0F);
    case FuseText::kRevoked:
      return WriteFeatureValue(value, bit_set ? "Revoked" : "Not Revoked");
  }
  return WriteFeatureValue(value, kNotSet);
}

// The rows read through the small fuse readers.
[[nodiscard]] int ShowReaderBit(char* value, int (*reader)(std::uint8_t*)) {
  std::uint8_t bit = 0;
  if (reader(&bit) != 0) return WriteFeatureValue(value, kNotSet);
  return WriteFeatureValue(value, bit != 0 ? "Enabled" : "Disabled");
}

}  // namespace

int GetAcmSvnFpf(char* value) { return ShowFuse(value, kAcmSvn); }
int GetKmSvnFpf(char* value) { return ShowFuse(value, kKmSvn); }
int GetBsmmSvnFpf(char* value) { return ShowFuse(value, kBsmmSvn); }
int GetOemKeyHashFpf(char* value) { return ShowFuse(value, kOemKeyHash); }
int GetForceAcmFpf(char* value) { return ShowFuse(value, kForceAcm); }
int GetProtectBiosFpf(char* value) { return ShowFuse(value, kProtectBios); }
int GetMeasuredBootFpf(char* value) { return ShowFuse(value, kMeasuredBoot); }
int GetVerifiedBootFpf(char* value) { return ShowFuse(value, kVerifiedBoot); }
int GetCpuDebuggingFpf(char* value) { return ShowFuse(value, kCpuDebugging); }
int GetBspInitFpf(char* value) { return ShowFuse(value, kBspInit); }
int GetKeyManifestIdFpf(char* value) { return ShowFuse(value, kKeyManifestId); }

int GetEnforcementPolicyFpf(char* value) {
  std::uint8_t policy = 0;
  if (ReadFpfEnforcementPolicy(&policy) != 0) return WriteFeatureValue(value, kNotSet);
  return WriteFeatureHex(value, policy);
}

int GetLockboxFpf(char* value) { return ShowReaderBit(value, ReadFpfLockboxEnabled); }
int GetLockboxOverrideFpf(char* value) { return ShowReaderBit(value, ReadFpfLockboxOverride); }
int GetLockboxLockoutCounter(char* value) { return ShowFuse(value, kLockoutCounter); }
int GetEkRevokeState(char* value) { return ShowFuse(value, kEkRevoke); }
int GetRtcClearDetectionFpf(char* value) { return ShowFuse(value, kRtcClear); }
int GetZarkelKeyFpf(char* value) { return ShowFuse(value, kZarkelKey); }
