// The six firmware status words: where they come from and the -FWSTS command.
#include "report/fw_status.h"

#include <cstring>

#include "console/messages.h"
#include "console/output.h"
#include "platform/kpa_glue.h"
#include "platform/smbios.h"
#include "report/fw_status_decode.h"

namespace {

// Configuration-space offsets of FWSTS1 to FWSTS6 in the messaging device.
constexpr std::uint32_t kStatusOffsets[6] = {0x40, 0x48, 0x60, 0x64, 0x68, 0x6C};
constexpr std::uint32_t kRecoveryState = 2;

}  // namespace

int ReadFwStatusRegisters(std::uint32_t* fwsts1, std::uint32_t* fwsts2, std::uint32_t* fwsts3, std::uint32_t* fwsts4,
                          std::uint32_t* fwsts5, std::uint32_t* fwsts6) {
  std::uint32_t* const words[6] = {fwsts1, fwsts2, fwsts3, fwsts4, fwsts5, fwsts6};
  for (std::uint32_t* word : words) {
    if (word == nullptr) return kErrMissingArgument;
  }
  for (std::uint32_t* word : words) *word = 0;

  if ((KpaPci_IN(PciAddress(0, 22, 0, 0)) & 0xFFFF) == kArvaneVendorId) {
    std::uint32_t space[64] = {};
    (void)ReadWportConfigSpace(space);  // always succeeds: the reads cannot fail
    for (int i = 0; i < 6; ++i) *words[i] = space[kStatusOffsets[i] / 4];
  } else {
    // The device is hidden: the platform firmware left a copy in SMBIOS.
    std::uint8_t copy[kFwStatusCopySize] = {};
    const int result = ReadFwStatusFromSmbios(copy);
    if (result != 0) return result;
    for (int i = 0; i < 6; ++i) std::memcpy(words[i], copy + 4 * i, 4);
  }
  if (*fwsts1 == 0 || *fwsts1 == 0xFFFFFFFFu) return kErrFwStatusValue;
  return 0;
}

int CheckEngineFunctional() {
  FwStatusSet status{};
  const int result = ReadFwStatusRegisters(&status.FWSTS1, &status.FWSTS2, &status.FWSTS3, &status.FWSTS4,
                                           &status.FWSTS5, &status.FWSTS6);
  if (result != 0) return result;
  const std::uint32_t current_state = status.FWSTS1 & 0xF;
  const std::uint32_t mode_of_operation = (status.FWSTS1 >> 16) & 0xF;
  if (mode_of_operation != 0 && current_state != kRecoveryState) return kErrEngineDisabled;
  return 0;
}

int ShowFwStatus(std::uint32_t print) {
  FwStatusSet status{};
  if (ReadFwStatusRegisters(&status.FWSTS1, &status.FWSTS2, &status.FWSTS3, &status.FWSTS4, &status.FWSTS5,
                            &status.FWSTS6) != 0) {
    ReportError(kErrFwStatusRead, "");  // whatever the read's own code was
    return kErrFwStatusRead;
  }
  if (print == 0) return 0;
  PrintFwStatus(status);
  return 0;
}
