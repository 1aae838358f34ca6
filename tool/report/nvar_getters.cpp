#include "report/nvar_getters.h"

#include <cstdint>
#include <cstring>

#include "console/messages.h"
#include "report/feature_getters.h"
#include "report/getter_values.h"
#include "report/nvar_read.h"

namespace {

constexpr const char* kNotSet = "Not set";
constexpr std::uint32_t kKeySize = 32;
constexpr std::uint32_t kPolicySize = 2;

enum class PolicyText {
  kHash,         // the 32 bytes, "%02X" each
  kBitEnabled,   // the bit set: "Enabled"
  kBitDisabled,  // the bit set: "Disabled"
  kField,        // "0x%X" of the bits from `bit`, `mask` wide
};

struct PolicyRow {
  const char* variable;
  std::uint32_t size;
  PolicyText text;
  unsigned bit;
  std::uint32_t mask;
};

constexpr PolicyRow kOemKeyHash = {"OEM Public Key Hash", kKeySize, PolicyText::kHash, 0, 0};
constexpr PolicyRow kZarkelKey = {"Zarkel Encryption Key", kKeySize, PolicyText::kHash, 0, 0};
constexpr PolicyRow kForceAcm = {"Force Rampart ACM Enabled", kPolicySize, PolicyText::kBitEnabled, 0, 1};
constexpr PolicyRow kProtectBios = {"Protect BIOS Environment Enabled", kPolicySize, PolicyText::kBitEnabled, 3, 1};
constexpr PolicyRow kMeasuredBoot = {"Measured Boot Enabled", kPolicySize, PolicyText::kBitEnabled, 0, 1};
constexpr PolicyRow kVerifiedBoot = {"Verified Boot Enabled", kPolicySize, PolicyText::kBitEnabled, 1, 1};
constexpr PolicyRow kCpuDebugging = {"CPU Debugging", kPolicySize, PolicyText::kBitDisabled, 1, 1};
constexpr PolicyRow kBspInit = {"BSP Initialization", kPolicySize, PolicyText::kBitDisabled, 2, 1};
constexpr PolicyRow kKeyManifestId = {"Key Manifest ID", kPolicySize, PolicyText::kField, 2, 0x0F};
constexpr PolicyRow kEnforcementPolicy = {"Error Enforcement Policy", kPolicySize, PolicyText::kField, 0, 0x03};

// The raw bytes of the variable, shown as the row's text.
[[nodiscard]] int ShowPolicy(char* value, const PolicyRow& row) {
  std::uint8_t bytes[kKeySize] = {};
  if (QueryNvarVariable(row.variable, bytes, row.size) != 0) return WriteFeatureValue(value, kNotSet);
  const std::uint32_t field = ((bytes[0] | bytes[1] << 8) >> row.bit) & row.mask;
  switch (row.text) {
    case PolicyText::kHash:
      return WriteFeatureHexBytes(value, bytes, kKeySize);
    case PolicyText::kBitEnabled:
      return WriteFeatureValue(value, field != 0 ? "Enabled" : "Disabled");
    case PolicyText::kBitDisabled:
      return WriteFeatureValue(value, field != 0 ? "Disabled" : "Enabled");
    case PolicyText::kField:
      return WriteFeatureHex(value, field);
  }
  return WriteFeatureValue(value, kNotSet);
}

// The variable as its handler stores it; false when it cannot be read.
[[nodiscard]] bool ReadShown(const char* variable, int print, NvarResult* record) {
  std::memset(record, 0, sizeof(*record));
  return ShowNvarVariable(variable, record, print) == 0;
}

std::uint32_t RawWord(const NvarResult& record) {
  return record.raw[0] | record.raw[1] << 8 | record.raw[2] << 16 | static_cast<std::uint32_t>(record.raw[3]) << 24;
}

bool MissingValue(const char* value) {
  if (value != nullptr) return false;
  ReportError(kErrInternal, "");
  return true;
}

[[nodiscard]] int ShowSwitch(char* value, const char* variable, int print) {
  NvarResult record;
  if (!ReadShown(variable, print, &record)) return WriteFeatureValue(value, kNotSet);
  return WriteFeatureValue(value, RawWord(record) != 0 ? "Enabled" : "Disabled");
}

[[nodiscard]] int ShowPad(char* value, const char* variable) {
  NvarResult record;
  if (!ReadShown(variable, 0, &record)) return WriteFeatureValue(value, kNotSet);
  record.text[sizeof(record.text) - 1] = '\0';
  // A pad outside the pad list leaves the text empty, which the formatter
  // would refuse as an internal error: the row shows it empty.
  if (record.text[0] == '\0') {
    if (MissingValue(value)) return kErrInternal;
    value[0] = '\0';
    return 0;
  }
  return WriteFeatureValue(value, record.text);
}

// The first port a configuration names, from the value's own first byte: the
// handler keeps a number of 2 to 4 bytes in raw and any other length (a
// single byte included) in the text.
const char* FirstPort(const NvarResult& record) {
  static constexpr const char* kPorts[] = {"A", "B", "C", "D", "E"};
  const bool short_number = record.kind == kNvarKindNumber && record.length >= 2 && record.length <= 4;
  const auto bits = static_cast<std::uint8_t>(short_number ? record.raw[0] : record.text[0]);
  for (unsigned port = 0; port < 5; ++port) {
    if ((bits >> port & 1) != 0) return kPorts[port];
  }
  return "None";
}

[[nodiscard]] int ShowPorts(char* value, const char* variable) {
  if (MissingValue(value)) return kErrInternal;
  NvarResult record;
  if (!ReadShown(variable, 0, &record)) return WriteFeatureValue(value, kNotSet);
  return WriteFeatureValue(value, FirstPort(record));
}

}  // namespace

int GetOemKeyHashWarden(char* value) { return ShowPolicy(value, kOemKeyHash); }
int GetForceAcmWarden(char* value) { return ShowPolicy(value, kForceAcm); }
int GetProtectBiosWarden(char* value) { return ShowPolicy(value, kProtectBios); }
int GetMeasuredBootWarden(char* value) { return ShowPolicy(value, kMeasuredBoot); }
int GetVerifiedBootWarden(char* value) { return ShowPolicy(value, kVerifiedBoot); }
int GetCpuDebuggingWarden(char* value) { return ShowPolicy(value, kCpuDebugging); }
int GetBspInitWarden(char* value) { return ShowPolicy(value, kBspInit); }
int GetKeyManifestIdWarden(char* value) { return ShowPolicy(value, kKeyManifestId); }
int GetEnforcementPolicyWarden(char* value) { return ShowPolicy(value, kEnforcementPolicy); }
int GetZarkelKeyWarden(char* value) { return ShowPolicy(value, kZarkelKey); }

int GetLockboxWarden(char* value) { return ShowSwitch(value, "Arvane(R) Lockbox Supported", 1); }
int GetLockboxOverrideWarden(char* value) { return ShowSwitch(value, "Lockbox Override Enforcement", 0); }

int GetNfcResetPin(char* value) { return ShowPad(value, "NFC Reset GPIO Select"); }
int GetNfcIrqPin(char* value) { return ShowPad(value, "NFC IRQ GPIO Select"); }
int GetNfcDfuPin(char* value) { return ShowPad(value, "NFC DFU GPIO Select"); }

int GetHdcpPorts(char* value) {
  if (MissingValue(value)) return kErrInternal;
  return WriteFeatureValue(value, "\n");
}

int GetLspconPorts(char* value) { return ShowPorts(value, "LSPCON Port Configuration"); }
int Get5kPorts(char* value) { return ShowPorts(value, "eDP Port Configuration"); }
