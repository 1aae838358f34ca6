#include "report/capability_words.h"

#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "engine/farlink_client.h"
#include "engine/fwu_client.h"
#include "platform/kpa_glue.h"
#include "platform/platform_check.h"
#include "platform/spi_controller.h"
#include "report/fw_status.h"

std::uint32_t FwFeatureInfoLoaded = 0;
CapabilityWordPair CapabilityWords = {0, 0};
std::uint32_t CapabilityWordsBuilt = 0;

const WirelessCardEntry WirelessCardTable[kWirelessCardRows] = {
    {0x4B10, "Arvane(R) Wireless-N 3832", 0},
    {0x4B12, "Arvane(R) Wireless-N 3834", 0},
    {0x4B14, "Arvane(R) Wireless-N 3836", 0},
    {0x4B16, "Arvane(R) Wireless-N 3838", 0},
    {0x4B18, "Arvane(R) Wireless-N 3840", 0},
    {0x4B1A, "Arvane(R) Wireless-N 3842", 0},
    {0x4B1C, "Arvane(R) Wireless-N 3844", 0},
    {0x4B1E, "Arvane(R) Wireless-N 3846", 0},
    {0x4B20, "Arvane(R) Wireless-N 3848", 0},
    {0x4B22, "Arvane(R) Wireless-N 3850", 0},
    {0x4B40, "Arvane(R) Wireless-AC 3880", 1},
    {0x4B42, "Arvane(R) Wireless-AC 3882", 1},
    {0x4B44, "Arvane(R) Wireless-AC 3884", 1},
    {0x4B46, "Arvane(R) Wireless-AC 3886", 1},
    {0x4B48, "Arvane(R) Wireless-AC 3888", 0},
    {0x4B4A, "Arvane(R) Wireless-AC 3890", 1},
    {0x4B4C, "Arvane(R) Wireless-AC 3892", 1},
    {0x4B4E, "Arvane(R) Wireless-AC 3894", 1},
    {0x4B50, "Arvane(R) Wireless-AC 3896", 1},
    {0x4B52, "Arvane(R) Wireless-AC 3898", 0},
    {0x4B54, "Arvane(R) Wireless-AC 3900", 1},
    {0x4B56, "Arvane(R) Wireless-AC 3902", 1},
    {0x4B80, "Arvane(R) Kesa Wireless-AC 3944", 1},
    {0x4B82, "Arvane(R) Kesa Wireless-AC 3946", 1},
    {0x4B84, "Arvane(R) Kesa Wireless-AC 3948", 1},
    {0x4B86, "Arvane(R) Kesa Wireless-AC 3950", 1},
    {0x4B88, "Arvane(R) Kesa Wireless-AC 3952", 0},
    {0x4B8A, "Arvane(R) Kesa Wireless-AC 3954", 1},
    {0x4B8C, "Arvane(R) Kesa Wireless-AC 3956", 1},
    {0x4B8E, "Arvane(R) Kesa Wireless-AC 3958", 1},
    {0x4B90, "Arvane(R) Kesa Wireless-AC 3960", 1},
    {0x4B92, "Arvane(R) Kesa Wireless-AC 3962", 0},
    {0x4BC0, "Arvane(R) Kesa Wireless-AX 4008", 1},
    {0x4BC2, "Arvane(R) Kesa Wireless-AX 4010", 1},
    {0x4BC4, "Arvane(R) Kesa Wireless-AX 4012", 1},
    {0x4BC6, "Arvane(R) Kesa Wireless-AX 4014", 1},
    {0x4BC8, "Arvane(R) Kesa Wireless-AX 4016", 0},
    {0x4BCA, "Arvane(R) Kesa Wireless-AX 4018", 1},
    {0x4BCC, "Arvane(R) Kesa Wireless-AX 4020", 1},
    {0x4BCE, "Arvane(R) Kesa Wireless-AX 4022", 1},
    {0x4BD0, "Arvane(R) Kesa Wireless-AX 4024", 1},
    {0x4BD2, "Arvane(R) Kesa Wireless-AX 4026", 0},
    {0x0000, "Unknown", 0},
};

namespace {

constexpr std::uint32_t Bit(int n) { return 1u << n; }
bool Has(std::uint32_t word, int n) { return (word & Bit(n)) != 0; }

// The Kesa mark: bit 12 of the subsystem ID (bit 28 of dword 0x2C) clear.
constexpr std::uint32_t kNonKesaMark = Bit(28);

}  // namespace

int LoadFwFeatureInfo() {
  if (FwFeatureInfoLoaded != 0) return 0;
  int result = GetFeatureEnablement();
  if (result == 0) result = GetFwCapabilities();
  if (result == 0) result = GetFwVersionInfo();
  if (result != 0) return result;  // the next call starts again

  // The platform type is optional: without it the word stays zero.
  std::uint8_t block[12] = {};
  result = GetPlatformType(block);
  if (result == 0) std::memcpy(&PlatformType, block + 8, sizeof(PlatformType));
  FwFeatureInfoLoaded = 1;
  PrintMessage(kLevelVerbose, "FW Capabilities value is 0x%X\n", FwCapabilities);
  PrintMessage(kLevelVerbose, "Feature enablement is 0x%X\n", FeatureEnablement);
  PrintMessage(kLevelVerbose, "Platform type is 0x%X\n", PlatformType);
  return result;
}

int MatchCapabilityMasks(std::uint32_t* available, std::uint32_t a_set, std::uint32_t b_set, std::uint32_t a_clear,
                         std::uint32_t b_clear) {
  if ((a_set & a_clear) != 0 || (b_set & b_clear) != 0) return kErrEligibility;
  if (available == nullptr) return kErrMissingArgument;
  const CapabilityWordPair& w = CapabilityWords;
  *available = (w.A & a_set) == a_set && (w.A & a_clear) == 0 && (w.B & b_set) == b_set && (w.B & b_clear) == 0;
  return 0;
}

int GetFwStatus1(std::uint32_t* fwsts1) {
  if (fwsts1 == nullptr) return kErrMissingArgument;
  *fwsts1 = 0;
  std::uint32_t words[6] = {};
  const int result = ReadFwStatusRegisters(&words[0], &words[1], &words[2], &words[3], &words[4], &words[5]);
  if (result == 0) *fwsts1 = words[0];
  return result;
}

int FindWirelessCard(WirelessCardEntry* entry, std::uint32_t* location) {
  if (entry == nullptr) return 0;
  for (const WirelessCardEntry& row : WirelessCardTable) {
    if (row.device_id == 0) break;
    const std::uint32_t found = FindPciBusByDeviceId(row.device_id);
    if (location != nullptr) *location = found;
    if (found == 0) continue;
    *entry = row;
    return 1;
  }
  return 0;
}

int IsKesaWirelessCard(std::uint32_t location, std::uint32_t* kesa) {
  if (kesa == nullptr) return kErrMissingArgument;
  const std::uint32_t subsystem = KpaPci_IN((location & ~0xFFu) | 0x2C);
  *kesa = (subsystem & kNonKesaMark) == 0 ? 1 : 0;
  return 0;
}

int DetectKesaWireless(std::uint32_t* kesa) {
  if (kesa == nullptr) return kErrMissingArgument;
  *kesa = 0;
  WirelessCardEntry card{};
  std::uint32_t location = 0;
  if (FindWirelessCard(&card, &location) == 0) {
    PrintMessage(kLevelVerbose, "No Arvane Wireless device was found\n");
    return 0;
  }
  std::uint32_t flag = 0;
  (void)IsKesaWirelessCard(location, &flag);  // fails only without a flag to fill
  if (flag == 1) {
    *kesa = 1;
    PrintMessage(kLevelVerbose, "Found an Arvane Kesa Wireless device\n");
  } else {
    PrintMessage(kLevelVerbose, "Found an Arvane non-Kesa Wireless device\n");
  }
  return 0;
}

int IsFarlinkProvisioned(std::uint32_t* provisioned) {
  if (provisioned == nullptr) return kErrMissingArgument;
  *provisioned = 0;
  if (FwFeatureInfoLoaded != 1) return kErrPlatInfoGeneral;
  if (!HasFarlink()) return 0;
  std::uint32_t mode = 0;
  int result = GetFarlinkProvisioningMode(&mode);
  if (result != 0) return result;
  std::uint32_t state = 0;
  result = GetFarlinkConfigState(&state);
  if (result != 0) return result;
  *provisioned = (mode == 1 || mode == 2) && state == 2 ? 1 : 0;
  return 0;
}

int BuildCapabilityWords() {
  if (CapabilityWordsBuilt != 0) return 0;
  CapabilityWordsBuilt = 1;
  int result = 0;
  // A failed input leaves its bits clear; the others are still built.
  const auto check = [&result](int code) {
    if (code != 0) result = kErrPlatInfoGeneral;
    return code == 0;
  };
  std::uint32_t& a = CapabilityWords.A;
  std::uint32_t& b = CapabilityWords.B;
  const auto set = [](std::uint32_t& word, int n, bool on) {
    if (on) word |= Bit(n);
  };
  // Bits from the feature words: built as the words stand even when they did
  // not load, but then the build fails.
  const bool loaded = FwFeatureInfoLoaded == 1;
  const auto from_words = [&](std::uint32_t& word, int n, bool on) {
    set(word, n, on);
    if (!loaded) result = kErrPlatInfoGeneral;
  };
  const std::uint32_t caps = FwCapabilities;
  const std::uint32_t enabled = FeatureEnablement;

  check(InitFlashAccess());

  std::uint32_t fwsts1 = 0;
  if (check(GetFwStatus1(&fwsts1))) set(a, 0, Has(fwsts1, 4));

  from_words(a, 2, Has(caps, 0) && Has(caps, 2));
  from_words(a, 3, !Has(caps, 0) && Has(caps, 1) && Has(caps, 2));
  from_words(a, 4, !Has(caps, 0) && Has(caps, 2) && Has(caps, 3));
  from_words(a, 6, !Has(enabled, 2));
  from_words(a, 7, Has(caps, 28));
  from_words(a, 8, Has(caps, 29));
  from_words(a, 9, Has(enabled, 31));
  from_words(b, 1, Has(PlatformType, 1));
  from_words(b, 2, Has(PlatformType, 0));
  from_words(b, 3, Has(PlatformType, 2));
  set(a, 10, true);

  const std::uint32_t lpc = KpaPci_IN(PciAddress(0, 31, 0, 0)) >> 16;
  set(b, 5, lpc == LPC_ID_GEN15_B || lpc == LPC_ID_GEN15_C);
  set(b, 7, lpc == LPC_ID_GEN15_B);
  set(b, 6, lpc == LPC_ID_GEN15_A);

  // Start-up identifies the platform; a caller that skipped it gets it now.
  // One it cannot identify leaves the generation unknown: bit 4 stays clear.
  (void)CheckPlatformOnce();
  set(b, 4, PlatformGeneration == 16);

  std::uint32_t kesa = 0;
  if (check(DetectKesaWireless(&kesa))) set(a, 11, kesa != 0);

  from_words(a, 12, Has(caps, 9));
  from_words(a, 13, Has(caps, 8));
  set(a, 14, true);
  set(a, 15, Has(caps, 2));
  set(a, 16, !Has(caps, 2));
  from_words(a, 18, Has(caps, 6));
  from_words(a, 19, Has(caps, 17));

  std::uint32_t oem = 0;
  if (check(IsOemIdAvailable(&oem))) set(a, 17, oem != 0);

  std::uint32_t present = 0, count = 0;
  if (check(IsFarlinkWirelessPresent(&present, FwFeatureInfoLoaded == 1))) set(a, 23, present != 0);
  if (check(IsFarlinkWiredPresent(&present, FwFeatureInfoLoaded == 1))) set(a, 22, present != 0);
  if (check(GetFarlinkWirelessIpv6(&present, &count, FwFeatureInfoLoaded == 1))) {
    set(a, 20, present != 0);
    if (count > 0) set(a, 5, present != 0);
  }
  if (check(GetFarlinkWiredIpv6(&present, &count, FwFeatureInfoLoaded == 1))) {
    set(a, 21, present != 0);
    if (count > 0) set(a, 1, present != 0);
  }

  set(a, 25, (KpaPci_IN(PciAddress(0, 2, 0, 0)) & 0xFFFF) == kArvaneVendorId);
  from_words(b, 0, Has(enabled, 10));
  from_words(a, 30, Has(enabled, 4));

  std::uint32_t provisioned = 0;
  if (check(IsFarlinkProvisioned(&provisioned))) set(a, 29, provisioned != 0);
  return result;
}

void ResetCapabilityWords() {
  FwFeatureInfoLoaded = 0;
  CapabilityWords = {0, 0};
  CapabilityWordsBuilt = 0;
}
