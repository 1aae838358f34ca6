#include <cstdint>

#include "console/messages.h"
#include "engine/fwu_client.h"
#include "report/capability_words.h"
#include "report/feature_getters.h"

namespace {

constexpr std::uint32_t Bit(int n) { return 1u << n; }

struct CapabilityTest {
  std::uint32_t must_be_set;    // in FwCapabilities
  std::uint32_t must_be_clear;  // in FwCapabilities
  std::uint32_t enabled;        // in FeatureEnablement
  bool needs_loaded_words;      // the manageability rows refuse words that never loaded
};

// The three manageability applications share bit 2 of the enablement word.
constexpr CapabilityTest kFarlink = {Bit(0) | Bit(2), 0, Bit(2), true};
constexpr CapabilityTest kBrimwell = {Bit(1) | Bit(2), Bit(0), Bit(2), true};
constexpr CapabilityTest kPellion = {Bit(2) | Bit(3), Bit(0), Bit(2), true};
constexpr CapabilityTest kVantrel = {Bit(6), 0, Bit(6), false};
constexpr CapabilityTest kProtectedMediaPath = {Bit(12), 0, Bit(12), false};
constexpr CapabilityTest kHoxley = {Bit(20), 0, Bit(20), false};
constexpr CapabilityTest kServiceDiscovery = {Bit(30), 0, Bit(30), false};
constexpr CapabilityTest kNfc = {Bit(31), 0, Bit(31), false};
constexpr CapabilityTest kLockbox = {Bit(29), 0, Bit(29), false};

bool AllSet(std::uint32_t word, std::uint32_t bits) { return (word & bits) == bits; }

// Private copies of the two engine words.
[[nodiscard]] int CopyWords(std::uint32_t* capabilities, std::uint32_t* enablement) {
  if (CopyBytes(capabilities, sizeof(*capabilities), &FwCapabilities, sizeof(FwCapabilities)) != 0 ||
      CopyBytes(enablement, sizeof(*enablement), &FeatureEnablement, sizeof(FeatureEnablement)) != 0) {
    ReportError(kErrMemCopy, "");
    return kErrMemCopy;
  }
  return 0;
}

[[nodiscard]] int CapabilityPresence(char* value, const CapabilityTest& test) {
  std::uint32_t capabilities = 0;
  std::uint32_t enablement = 0;
  const int copied = CopyWords(&capabilities, &enablement);
  if (copied != 0) return copied;
  if (test.needs_loaded_words && FwFeatureInfoLoaded != 1) {
    ReportError(kErrPlatInfoGeneral, "");
    return kErrPlatInfoGeneral;
  }
  const char* text = "NOT PRESENT";
  if (AllSet(capabilities, test.must_be_set) && (capabilities & test.must_be_clear) == 0) {
    text = AllSet(enablement, test.enabled) ? "PRESENT/ENABLED" : "PRESENT/DISABLED";
  }
  return WriteFeatureValue(value, text);
}

[[nodiscard]] int EnablementState(char* value, std::uint32_t bits) {
  std::uint32_t capabilities = 0;
  std::uint32_t enablement = 0;
  const int copied = CopyWords(&capabilities, &enablement);
  if (copied != 0) return copied;
  return WriteFeatureValue(value, AllSet(enablement, bits) ? "Enabled" : "Disabled");
}

}  // namespace

int WriteBitPresence(char* value, std::uint32_t bit) { return CapabilityPresence(value, {bit, 0, bit, false}); }

int GetFarlinkPresence(char* value) { return CapabilityPresence(value, kFarlink); }
int GetBrimwellPresence(char* value) { return CapabilityPresence(value, kBrimwell); }
int GetPellionPresence(char* value) { return CapabilityPresence(value, kPellion); }
int GetVantrelPresence(char* value) { return CapabilityPresence(value, kVantrel); }
int GetProtectedMediaPathPresence(char* value) { return CapabilityPresence(value, kProtectedMediaPath); }
int GetHoxleyPresence(char* value) { return CapabilityPresence(value, kHoxley); }
int GetServiceDiscoveryPresence(char* value) { return CapabilityPresence(value, kServiceDiscovery); }
int GetNfcPresence(char* value) { return CapabilityPresence(value, kNfc); }
int GetLockboxPresence(char* value) { return CapabilityPresence(value, kLockbox); }

int GetFarlinkState(char* value) { return EnablementState(value, Bit(0) | Bit(2)); }
int GetBrimwellState(char* value) { return EnablementState(value, Bit(2)); }
int GetVantrelState(char* value) { return EnablementState(value, Bit(6)); }
