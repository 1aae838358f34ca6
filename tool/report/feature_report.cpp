#include "report/feature_report.h"

#include <cstring>

#include "cli/command_line.h"
#include "console/messages.h"
#include "console/output.h"
#include "report/capability_words.h"

char FeatureValueBuffer[kValueBufferSize];

namespace {

constexpr std::uint32_t kSensorHubBit = 0x1;  // of capability word B

void ClearValue() { std::memset(FeatureValueBuffer, 0, sizeof(FeatureValueBuffer)); }

// Whatever a getter left, the text ends inside the buffer.
const char* Value() {
  FeatureValueBuffer[sizeof(FeatureValueBuffer) - 1] = '\0';
  return FeatureValueBuffer;
}

// The availability test as the walks and lookups use it: false with the
// error printed when it cannot be decided.
[[nodiscard]] bool TestAvailability(const FeatureRow& row, std::uint32_t* available) {
  if (IsFeatureAvailable(row, available) == 0) return true;
  ReportError(kErrFeatureUnexpected, "");
  return false;
}

// The table row the lookups ask for, when it may be asked for: 0, or the
// error already printed.
[[nodiscard]] int LookUp(const FeatureRow& row) {
  std::uint32_t available = 0;
  if (!TestAvailability(row, &available)) return kErrFeatureUnexpected;
  if (row.getter == nullptr || available == 0 || row.queryable == 0) {
    ReportError(kErrFeatureNotAvailable, gSettings.FeatureName);
    return kErrFeatureNotAvailable;
  }
  if (row.getter(FeatureValueBuffer) != 0) {
    ReportError(kErrFeatureRetrieve, gSettings.FeatureName);
    return kErrFeatureRetrieve;
  }
  return 0;
}

}  // namespace

int IsFeatureAvailable(FeatureRow row, std::uint32_t* available) {
  if ((row.a_set & row.a_clear) != 0 || (row.b_set & row.b_clear) != 0) return kErrEligibility;
  if (available == nullptr) return kErrMissingArgument;
  *available = 0;
  std::uint32_t match = 0;
  int result = MatchCapabilityMasks(&match, row.a_set, row.b_set, row.a_clear, row.b_clear);
  if (result != 0) return result;
  if (match == 0 && (row.alt_a_set != 0 || row.alt_b_set != 0)) {
    result = MatchCapabilityMasks(&match, row.alt_a_set, row.alt_b_set, row.a_clear, row.b_clear);
    if (result != 0) return result;
  }
  if (gSettings.NoTactor != 0 && (row.b_set & kSensorHubBit) != 0) match = 0;
  if (gSettings.Dravik == 0 && row.name_index == kDravikNameIndex) match = 0;
  *available = match;
  return 0;
}

void PrintFeatureRow(const FeatureRow& row, const char* value) {
  const char* name = FeatureNameOf(row);
  switch (row.style) {
    case kStylePlain:
    case kStyleHeading:
      PrintMessage(kLevelNormal, "%-45s%s\n", name, value);
      break;
    case kStyleColumnHeading:
      PrintMessage(kLevelNormal, "%-45s%s\n", " ", name);
      break;
    case kStyleCapability:
      PrintMessage(EqualsIgnoringCase(value, "NOT PRESENT") ? kLevelVerbose : kLevelNormal, "\t%s%s\n", name, value);
      break;
    case kStyleFuse: {
      // "Measured Boot FPF" heads the line of both values as "Measured Boot ".
      const char* fpf = std::strstr(name, "FPF");
      const int length = fpf != nullptr ? static_cast<int>(fpf - name) : static_cast<int>(std::strlen(name));
      char label[64];
      // Feature names are short; a longer one would only be cut.
      (void)FormatString(label, sizeof(label), sizeof(label) - 1, "%.*s", length, name);
      PrintMessage(kLevelNormal, "%-45s%-15s", label, value);
      break;
    }
    case kStyleEngine:
      PrintMessage(kLevelNormal, "%10s%s\n", " ", value);
      break;
    default:
      break;  // hidden rows
  }
}

int ShowFeatureRow(FeatureRow row) {
  std::uint32_t available = 0;
  if (!TestAvailability(row, &available)) return kErrFeatureUnexpected;
  if (available == 0) return 0;
  ClearValue();
  if (row.getter != nullptr && row.getter(FeatureValueBuffer) != 0) {
    PrintFeatureRow(row, "Unknown");
    return kErrFeatureRetrieve;
  }
  PrintFeatureRow(row, Value());
  return 0;
}

int ShowAllFeatures() {
  int result = 0;
  for (const FeatureRow& row : FeatureTable) result = ShowFeatureRow(row);
  return result;
}

int ShowSubFeatures(std::uint32_t parent_name_index) {
  PrintMessage(kLevelNormal, "\n");
  for (const SubFeaturePair& pair : SubFeaturePairs) {
    if (pair.parent != parent_name_index) continue;
    const FeatureRow* child = FindFeatureRowByIndex(pair.child);
    if (child == nullptr) continue;
    std::uint32_t available = 0;
    if (!TestAvailability(*child, &available)) return kErrFeatureUnexpected;
    if (available == 0) continue;
    ClearValue();
    if (child->getter != nullptr && child->getter(FeatureValueBuffer) != 0) {
      PrintFeatureRow(*child, "Unknown");
      return kErrFeatureRetrieve;
    }
    PrintFeatureRow(*child, Value());
  }
  return 0;
}

int ShowFeature() {
  const FeatureRow* row = FindFeatureRow(gSettings.FeatureName);
  if (row == nullptr) return kErrFeatureNotFound;
  const int result = LookUp(*row);
  if (result != 0) return result;
  PrintMessage(kLevelNormal, "%s: %s\n", FeatureNameOf(*row), Value());
  // The feature's own value is the answer; a child that fails has said so.
  (void)ShowSubFeatures(row->name_index);
  return 0;
}

int CompareFeature() {
  const FeatureRow* row = FindFeatureRow(gSettings.FeatureName);
  if (row == nullptr) return kErrFeatureNotFound;
  const int result = LookUp(*row);
  if (result != 0) return result;
  const char* value = Value();
  if (EqualsIgnoringCase(gSettings.ExpectedValue, value)) {
    PrintMessage(kLevelSuccess, "%s: Success - Value matches FW value.\n", gSettings.FeatureName);
    return 0;
  }
  PrintMessage(kLevelError, "\nError %d: ", kErrFeatureValueDiffers);
  PrintMessage(kLevelError, "%s actual value is - %s.\n", gSettings.FeatureName, value);
  return kErrFeatureValueDiffers;
}
