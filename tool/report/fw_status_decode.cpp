#include "report/fw_status_decode.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "console/messages.h"
#include "console/output.h"

namespace {

// The name a field's value shows; some values also show the raw number.
struct FieldValue {
  const char* name;
  bool with_value = false;
};

constexpr bool kWithValue = true;

// A bit field of one word: one row per possible value, so the count of rows
// gives the field's width.
struct Field {
  const char* label;
  unsigned first_bit;
  std::span<const FieldValue> values;
};

// --- FWSTS1 -----------------------------------------------------------------

constexpr FieldValue kCurrentState[] = {
    {"Reset"},
    {"Init"},
    {"Recovery"},
    {"Test"},
    {"Disabled"},
    {"Normal"},
    {"Disabled and waiting to timeout"},
    {"State transition"},
    {"Invalid CPU and Strell combination"},
    {"Invalid Strell SKU emulation"},
    {"Rampart failure: ACM module failure"},
    {"Rampart failure: SM module failure"},
    {"Rampart failure: SM Timer zeroed out, infinite wait"},
    {"Rampart enabled: Strell is plugged in"},
    {"Unknown", kWithValue},
    {"Unknown", kWithValue},
};

constexpr FieldValue kManufacturingMode[] = {
    {"Disabled"},
    {"Enabled"},
};

constexpr FieldValue kFlashPartition[] = {
    {"Valid"},
    {"Invalid"},
};

constexpr FieldValue kOperationalState[] = {
    {"Transitioning"},
    {"CM0 with UMA"},
    {"CM0 Power Gated"},
    {"Unknown", kWithValue},
    {"CM3 with no UMA"},
    {"CM0 with no UMA"},
    {"Bring Up"},
    {"FW error when CM0 with no UMA"},
};

constexpr FieldValue kInitComplete[] = {
    {"Initializing"},
    {"Complete"},
};

constexpr FieldValue kBupLoadState[] = {
    {"Success"},
    {"Failure"},
};

constexpr FieldValue kErrorCode[] = {
    {"No Error"},
    {"Unknown Failure"},
    {"Disabled"},
    {"Image Failure"},
    {"Debug Error"},
    {"PG exit Failure"},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
    {"Unknown Failure", kWithValue},
};

constexpr FieldValue kModeOfOperation[] = {
    {"Normal"},
    {"Ignition"},
    {"Alt Disable Mode"},
    {"Temporary Disable mode"},
    {"Unsecured mode by H/W jumper"},
    {"Unsecured mode by WPORT message"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
    {"Unknown"},
};

constexpr Field kFwStatus1Fields[] = {
    {"CurrentState:", 0, kCurrentState},
    {"ManufacturingMode:", 4, kManufacturingMode},
    {"FlashPartition:", 5, kFlashPartition},
    {"OperationalState:", 6, kOperationalState},
    {"InitComplete:", 9, kInitComplete},
    {"BUPLoadState:", 10, kBupLoadState},
    {"ErrorCode:", 12, kErrorCode},
    {"ModeOfOperation:", 16, kModeOfOperation},
};

// --- FWSTS4, with FWSTS3 ------------------------------------------------------

constexpr FieldValue kSpiFlashLog[] = {
    {"Not Present"},
    {"Present"},
};

constexpr Field kFwStatus4Fields[] = {
    {"SPI Flash Log:", 2, kSpiFlashLog},
};

constexpr FieldValue kFpfHwSource[] = {
    {"FPF HW Not Set"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"FPF HW Not Set"},
    {"Original FPF HW Fuse Bank"},
    {"Secondary FPF HW Fuse Bank used"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"Original FPF HW Fuse Bank"},
    {"Unknown"},
    {"Unknown"},
};

constexpr FieldValue kFusingPatchStatus[] = {
    {"Warden FPF Fusing patch NOT supported in this FW Version"},
    {"Warden FPF Fusing patch required, but not applied"},
    {"Warden FPF Fusing patch required, but not applied"},
    {"Warden FPF Fusing patch NOT required"},
    {"Warden FPF Fusing patch NOT required"},
    {"Warden FPF Fusing patch NOT required"},
    {"Warden FPF Fusing patch applied and FPF functionality successfully restored"},
    {"Warden FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Warden FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Warden FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Warden FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Warden FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Warden FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Warden FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Unknown"},
    {"Unknown"},
};

// FWSTS4 bits 21-24 carry the fuse source only when FWSTS3 bits 4-6 read 3;
// otherwise the lines show a fixed text.
constexpr unsigned kFuseSourceBit = 21;
constexpr std::uint32_t kFuseSourceMask = 0xF;
constexpr unsigned kFuseReportingBit = 4;
constexpr std::uint32_t kFuseReportingMask = 0x7;
constexpr std::uint32_t kFuseReportingValid = 3;

struct FuseLine {
  const char* label;
  std::span<const FieldValue> values;
  const char* not_applicable;
};

constexpr FuseLine kFuseLines[] = {
    {"FPF HW Source value:", kFpfHwSource, "Not Applicable"},
    {"Warden FPF Fusing Patch Status:", kFusingPatchStatus, "Warden FPF Fusing patch NOT applicable"},
};

// --- FWSTS2 -----------------------------------------------------------------

constexpr FieldValue kPhase[] = {
    {"ROM/Preboot"},
    {"RBE"},
    {"Privilege Micro-Kernel"},
    {"BringUp"},
    {"Loading"},
    {"IDLM Specific"},
    {"HOSTCOMM Module"},
    {"FWUpdate"},
    {"Maestro"},
    {"Unknown", kWithValue},
    {"Unknown", kWithValue},
    {"Unknown", kWithValue},
    {"Unknown", kWithValue},
    {"Unknown", kWithValue},
    {"Unknown", kWithValue},
    {"Unknown", kWithValue},
};

constexpr FieldValue kIcc[] = {
    {"No valid OEM data, ICC not programmed"},
    {"No valid OEM data, ICC programmed with default values"},
    {"Valid OEM data, ICC not programmed"},
    {"Valid OEM data, ICC programmed"},
};

constexpr FieldValue kFileSystemCorrupted[] = {
    {"No"},
    {"Yes"},
};

constexpr Field kPhaseField = {"Phase:", 28, kPhase};

constexpr Field kFwStatus2Fields[] = {
    kPhaseField,
    {"ICC:", 1, kIcc},
    {"Warden File System Corrupted:", 6, kFileSystemCorrupted},
};

// Phase status codes are named only for some phases, and those lists have gaps.
struct CodeName {
  std::uint32_t code;
  const char* name;
};

// ROM/Preboot: codes 0-21, 241-246, 254-255.
constexpr CodeName kPhase0Status[] = {
    {0, "BEGIN"},
    {1, "INIT_HARDWARE"},
    {2, "INIT_TPM_EST"},
    {3, "INIT_SUSRAM"},
    {4, "GET_FUSES"},
    {5, "DERIVE_UMCHID"},
    {6, "DISABLE"},
    {7, "INIT_WPORT"},
    {8, "FIND_IMAGE"},
    {9, "MANIFEST_FOUND"},
    {10, "LOAD_MODULE"},
    {11, "CALL_NEXT_MODULE"},
    {12, "FIND_FPT"},
    {13, "FIND_CODE_PARTITION"},
    {14, "INIT_PAGING_LOGIC"},
    {15, "PATCH_FAILURE"},
    {16, "HW_PAGE_FAULT"},
    {17, "FPT_INVALID"},
    {18, "BRUCE_FORCE_SCAN"},
    {19, "IDLM_FOUND"},
    {20, "PG_EXIT_START"},
    {21, "PG_EXIT_KERNEL_LOAD"},
    {241, "PROTECTED_START"},
    {242, "PRE_PMC_HANDSHAKE"},
    {243, "POST_PMC_HANDSHAKE"},
    {244, "FUSES_PULLED"},
    {245, "BEFORE_SRAM_INIT"},
    {246, "AFTER_SRAM_INIT"},
    {254, "NUX_HALT"},
    {255, "DO_RESET"},
};

// Privilege Micro-Kernel: codes 0-29.
constexpr CodeName kPhase2Status[] = {
    {0, "BEGIN"},
    {1, "APPDEFINE_START"},
    {2, "APPDEFINE_END"},
    {3, "PM_GO_S3_RCVD"},
    {4, "PM_GO_S4_RCVD"},
    {5, "PM_GO_S5_RCVD"},
    {6, "PM_POWER_DOWN_RCVD"},
    {7, "PM_PWR_CYCLE_RST_RCVD"},
    {8, "PM_NON_PWR_CYCLE_RST_RCVD"},
    {9, "PM_HOST_WAKE_RCVD"},
    {10, "PM_AC_PWR_SRC"},
    {11, "PM_DC_PWR_SRC"},
    {12, "PM_DID_RCVD"},
    {13, "UNKNOWN_FLASH_DEVICE"},
    {14, "INVALID_VSCC_TABLE"},
    {15, "INVALID_FLASH_PARTITION_BOUNDARY"},
    {16, "CHIPSET_DESCRIPTOR_ACCESS_DENIED"},
    {17, "UNSUPPORTED_FLASH_CONFIGURATION"},
    {18, "STATUS_LOAD_BUP"},
    {19, "ARC_EXCEPTION"},
    {20, "BACKBONE_EXCEPTION"},
    {21, "NON-COMP_EXCEPTION"},
    {22, "PCIM_EXCEPTION"},
    {23, "WATCHDOG_EXCEPTION"},
    {24, "SUPERTASK_CODE_CACHE_EXCEPTION"},
    {25, "SUPERTASK_DATA_CACHE_EXCEPTION"},
    {26, "SUPERTASK_AUX_EXCEPTION"},
    {27, "SUPERTASK_ARC_EXCEPTION"},
    {28, "SUPERTASK_CODE_EXCEPTION"},
    {29, "PM_GO_DS3_RCVD"},
};

// BringUp: codes 0-68, 70-76, 123.
constexpr CodeName kPhase3Status[] = {
    {0, "BEGIN"},
    {1, "DISABLE_HOST_WAKE_EVENT"},
    {2, "ENABLE_CLOCK_GATING"},
    {3, "PM_WARDEN_HANDSHAKING"},
    {4, "FLOW_DETERMINATION"},
    {5, "PMC_PATCHING"},
    {6, "GET_FLASH_VSCC"},
    {7, "SET_FLASH_VSCC"},
    {8, "VSCC_FAILURE"},
    {9, "EFFS_INITIALIZATION"},
    {10, "CHECK_WARDEN_STRAP_DISABLED"},
    {11, "TIMEOUT_WAITING_T34"},
    {12, "CHECK_STRAP_DISABLED"},
    {13, "CHECK_BUP_OVERRIDE_STRAP"},
    {14, "CHECK_WARDEN_POLICY_DISABLED"},
    {15, "PKTPM_INITIALIZATION"},
    {16, "BLOB_INITIALIZATION"},
    {17, "CM3"},
    {18, "CM0"},
    {19, "FLOW_ERROR"},
    {20, "CM3_CLOCK_SWITCH"},
    {21, "CM3_CLOCK_SWITCH_ERROR"},
    {22, "CM3_FLASH_PAGING"},
    {23, "CM3_ICV_RECOVERY"},
    {24, "CM3_LOAD_KERNEL"},
    {25, "CM0_HOST_PREP"},
    {26, "CM0_SKIP_HOST_PREP"},
    {27, "CM0_ICC_PROG"},
    {28, "CM0_T34_ERROR"},
    {29, "CM0_FLEX_SKU"},
    {30, "CM0_TPM_START"},
    {31, "CM0_DID_WAIT"},
    {32, "CM0_DID_ERROR"},
    {33, "CM0_DID_NOMEM"},
    {34, "CM0_UMA_ENABLE"},
    {35, "CM0_UMA_ENABLE_ERROR"},
    {36, "CM0_DID_ACK"},
    {37, "CM0_DID_ACK_ERROR"},
    {38, "CM0_CLOCK_SWITCH"},
    {39, "CM0_CLOCK_SWITCH_ERROR"},
    {40, "CM0_TEMP_DISABLE"},
    {41, "CM0_TEMP_DISABLE_ERROR"},
    {42, "CM0_TEMP_DISABLE_UMA_ENABLE"},
    {43, "CM0_IPK_CHECK"},
    {44, "CM0_IPK_RECREATION"},
    {45, "CM0_IPK_RECREATION_ERROR"},
    {46, "CM0_UMA_VALIDATION"},
    {47, "CM0_UMA_VALIDATION_ERROR"},
    {48, "CM0_UMA_VALIDATION_IPK"},
    {49, "CM0_PKZARN_START"},
    {50, "CM0_LOAD_KERNEL"},
    {51, "CM0_FTPM_INIT"},
    {52, "CM0_FTPM_ABORT"},
    {53, "HALT_UPON_FIPS_BUP_ERR"},
    {54, "HALT_UPON_FIPS_CRYPTO_DRV_ERR"},
    {55, "HALT_UPON_FIPS_TLS_ERR"},
    {56, "HALT_UPON_FIPS_DT_ERR"},
    {57, "HALT_UPON_FIPS_UNKNOWN_ERR"},
    {58, "CM0_MEMORY_ACCESS_RANGE_ERR"},
    {59, "WARDEN_RESET_LIMIT_ERR"},
    {60, "WARDEN_RESET_ENTER_RECOVERY"},
    {61, "HALT_UPON_UNKNOWN_ERROR"},
    {62, "VALIDATE_NFT"},
    {63, "READ_FIXED_DATA"},
    {64, "READ_ICC_DATA"},
    {65, "ZERO_UMA"},
    {66, "HALT_UPON_SKU_ERROR"},
    {67, "DERIVE_CHIPSET_KEY_ERROR"},
    {68, "HOST_ERROR"},
    {70, "FTP_LOAD_ERROR"},
    {71, "MFG_CMRST"},
    {72, "MPR_VIOLATION_CMRST"},
    {73, "ICC_START_POLL_BEGIN"},
    {74, "ICC_START_POLL_END"},
    {75, "HOBIT_SET"},
    {76, "POLL_CPURST_DEASSERT_BEGIN"},
    {123, "STRELL ID MISMATCH"},
};

// IDLM Specific: codes 0-11, 13-17.
constexpr CodeName kPhase5Status[] = {
    {0, "START"},
    {1, "UMCHID_NOT_PROGRAMMED"},
    {2, "PLATFORM_NOT_AUTHORIZED"},
    {3, "FAILED_TO_VALIDATE_FPT"},
    {4, "FTPR_PARTITION_NOT_FOUND"},
    {5, "FAILED_TO_VALIDATE_MANIFEST"},
    {6, "FAILED_TO_ALLOCATE_PAGES"},
    {7, "FAILED_TO_FIND_BUP_MODULE"},
    {8, "LOADING_BRINGUP"},
    {9, "GDID_FOUND_ON_NON_TVK_STRELL"},
    {10, "BACKBONE_EXCEPTION_FOUND"},
    {11, "PIDS_MANIFEST_MARKER_NOT_FOUND"},
    {13, "PIDS_MODULE_NOT_FOUND"},
    {14, "FAILED_TO_LOAD_PIDS_MODULE"},
    {15, "EXCEEDED_MAX_NUMBER_PIDS"},
    {16, "FAILED_TO_VALIDATE_PIDS_MANIFEST"},
    {17, "FAILED_TO_VALIDATE_PIDS_MARKER"},
};

struct PhaseStatusList {
  std::uint32_t phase;
  std::span<const CodeName> names;
};

constexpr PhaseStatusList kPhaseStatusLists[] = {
    {0, kPhase0Status},
    {2, kPhase2Status},
    {3, kPhase3Status},
    {5, kPhase5Status},
};

constexpr const char* kPhaseStatusLabel = "PhaseStatus:";
constexpr unsigned kPhaseStatusBit = 16;
constexpr std::uint32_t kPhaseStatusMask = 0xFF;
constexpr const char* kUnknownPhaseStatus = "UNKNOWN";

// --- FWSTS6 -----------------------------------------------------------------

constexpr FieldValue kConfigStatus[] = {
    {"Not committed"},
    {"Match"},
    {"Internal Error"},
    {"No match"},
};

constexpr Field kFwStatus6Fields[] = {
    {"FPF and Warden Config Status:", 30, kConfigStatus},
};

// --- Walking the tables -------------------------------------------------------

constexpr std::size_t kLineSize = 256;
constexpr std::size_t kLabelWidth = 44;

constexpr std::uint32_t FieldMask(const Field& field) { return static_cast<std::uint32_t>(field.values.size() - 1); }

constexpr std::uint32_t FieldOf(std::uint32_t word, const Field& field) {
  return (word >> field.first_bit) & FieldMask(field);
}

constexpr const PhaseStatusList* FindPhaseStatusList(std::uint32_t phase) {
  for (const PhaseStatusList& list : kPhaseStatusLists) {
    if (list.phase == phase) return &list;
  }
  return nullptr;
}

constexpr const char* PhaseStatusName(const PhaseStatusList& list, std::uint32_t code) {
  for (const CodeName& entry : list.names) {
    if (entry.code == code) return entry.name;
  }
  return kUnknownPhaseStatus;
}

[[nodiscard]] int AppendLine(std::string& text, const char* label, const FieldValue& value, std::uint32_t field) {
  char line[kLineSize];
  const int status = value.with_value ? FormatString(line, sizeof(line), sizeof(line), "  %-44s%s (%lu)\n", label,
                                                     value.name, static_cast<unsigned long>(field))
                                      : FormatString(line, sizeof(line), sizeof(line), "  %-44s%s\n", label, value.name);
  if (status != 0) return status;
  text += line;
  return 0;
}

[[nodiscard]] int AppendFields(std::string& text, std::span<const Field> fields, std::uint32_t word) {
  for (const Field& field : fields) {
    const std::uint32_t value = FieldOf(word, field);
    const int status = AppendLine(text, field.label, field.values[value], value);
    if (status != 0) return status;
  }
  return 0;
}

// --- The longest decoding -----------------------------------------------------
// Computed from the same tables, so a longer name can never overflow the output.

constexpr std::size_t Digits(std::uint32_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

constexpr std::size_t LineLength(const char* label, const FieldValue& value, std::uint32_t field) {
  const std::size_t number = value.with_value ? std::string_view(" ()").size() + Digits(field) : 0;
  return 2 + std::max(kLabelWidth, std::string_view(label).size()) + std::string_view(value.name).size() + number + 1;
}

constexpr std::size_t LongestLine(const Field& field) {
  std::size_t longest = 0;
  for (std::uint32_t value = 0; value < field.values.size(); ++value) {
    longest = std::max(longest, LineLength(field.label, field.values[value], value));
  }
  return longest;
}

constexpr std::size_t LongestLines(std::span<const Field> fields) {
  std::size_t total = 0;
  for (const Field& field : fields) total += LongestLine(field);
  return total;
}

// Both fuse lines read the same bits, so they are maximised together.
constexpr std::size_t LongestFuseLines() {
  std::size_t not_applicable = 0;
  for (const FuseLine& line : kFuseLines) not_applicable += LineLength(line.label, {line.not_applicable}, 0);
  std::size_t longest = not_applicable;
  for (std::uint32_t value = 0; value <= kFuseSourceMask; ++value) {
    std::size_t total = 0;
    for (const FuseLine& line : kFuseLines) total += LineLength(line.label, line.values[value], value);
    longest = std::max(longest, total);
  }
  return longest;
}

// The phase line and the phase-status line depend on the same phase.
constexpr std::size_t LongestPhaseLines() {
  std::size_t longest = 0;
  for (std::uint32_t phase = 0; phase < kPhaseField.values.size(); ++phase) {
    std::size_t total = LineLength(kPhaseField.label, kPhaseField.values[phase], phase);
    if (const PhaseStatusList* list = FindPhaseStatusList(phase); list != nullptr) {
      std::size_t status = 0;
      for (std::uint32_t code = 0; code <= kPhaseStatusMask; ++code) {
        status = std::max(status, LineLength(kPhaseStatusLabel, {PhaseStatusName(*list, code)}, code));
      }
      total += status;
    }
    longest = std::max(longest, total);
  }
  return longest;
}

constexpr std::size_t kLongestDecoding = LongestLines(kFwStatus1Fields) + LongestLines(kFwStatus4Fields) +
                                         LongestFuseLines() + LongestLines(kFwStatus2Fields) -
                                         LongestLine(kPhaseField) + LongestPhaseLines() + LongestLines(kFwStatus6Fields);

static_assert(kLongestDecoding < kFwStatusDecodeSize, "the longest decoding must fit the output with its terminator");

// Table sanity: a field has one row per value of its width; status codes ascend within a byte.
constexpr bool IsPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

constexpr bool FieldsAreWhole(std::span<const Field> fields) {
  for (const Field& field : fields) {
    if (!IsPowerOfTwo(field.values.size())) return false;
  }
  return true;
}

constexpr bool CodesAscend(std::span<const CodeName> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].code > kPhaseStatusMask) return false;
    if (i > 0 && names[i].code <= names[i - 1].code) return false;
  }
  return true;
}

static_assert(FieldsAreWhole(kFwStatus1Fields) && FieldsAreWhole(kFwStatus4Fields) &&
              FieldsAreWhole(kFwStatus2Fields) && FieldsAreWhole(kFwStatus6Fields));
static_assert(std::ranges::all_of(kFuseLines, [](const FuseLine& line) { return line.values.size() == kFuseSourceMask + 1; }));
static_assert(CodesAscend(kPhase0Status) && CodesAscend(kPhase2Status) && CodesAscend(kPhase3Status) &&
              CodesAscend(kPhase5Status));

}  // namespace

int DecodeFuseStatus(std::uint32_t fwsts4, std::uint32_t fwsts3, std::string& text) {
  int status = AppendFields(text, kFwStatus4Fields, fwsts4);
  if (status != 0) return status;
  const bool applicable = ((fwsts3 >> kFuseReportingBit) & kFuseReportingMask) == kFuseReportingValid;
  for (const FuseLine& line : kFuseLines) {
    const std::uint32_t value = (fwsts4 >> kFuseSourceBit) & kFuseSourceMask;
    status = applicable ? AppendLine(text, line.label, line.values[value], value)
                        : AppendLine(text, line.label, {line.not_applicable}, 0);
    if (status != 0) return status;
  }
  return 0;
}

int DecodeFwStatus2(std::uint32_t fwsts2, std::string& text) {
  const int status = AppendFields(text, kFwStatus2Fields, fwsts2);
  if (status != 0) return status;
  return DecodePhaseStatus(fwsts2, text);
}

int DecodePhaseStatus(std::uint32_t fwsts2, std::string& text) {
  const PhaseStatusList* list = FindPhaseStatusList(FieldOf(fwsts2, kPhaseField));
  if (list == nullptr) return 0;  // phases without named codes have no status line
  const std::uint32_t code = (fwsts2 >> kPhaseStatusBit) & kPhaseStatusMask;
  return AppendLine(text, kPhaseStatusLabel, {PhaseStatusName(*list, code)}, code);
}

std::size_t DecodeFwStatus(std::uint32_t fwsts1, std::uint32_t fwsts6, std::uint32_t fwsts2, std::uint32_t fwsts3,
                           std::uint32_t fwsts4, char* output, std::size_t output_size) {
  if (output == nullptr || output_size == 0) return 0;
  output[0] = '\0';
  std::string text;
  if (AppendFields(text, kFwStatus1Fields, fwsts1) != 0) return 0;
  if (DecodeFuseStatus(fwsts4, fwsts3, text) != 0) return 0;
  if (DecodeFwStatus2(fwsts2, text) != 0) return 0;
  if (AppendFields(text, kFwStatus6Fields, fwsts6) != 0) return 0;
  if (text.size() >= output_size) return 0;
  text.copy(output, text.size());
  output[text.size()] = '\0';
  return text.size();
}

std::size_t LongestFwStatusDecoding() { return kLongestDecoding; }

void PrintFwStatus(const FwStatusSet& status) {
  PrintMessage(kLevelNormal, "FW Status Register1: 0x%08lX\n", static_cast<unsigned long>(status.FWSTS1));
  PrintMessage(kLevelNormal, "FW Status Register2: 0x%08lX\n", static_cast<unsigned long>(status.FWSTS2));
  PrintMessage(kLevelNormal, "FW Status Register3: 0x%08lX\n", static_cast<unsigned long>(status.FWSTS3));
  PrintMessage(kLevelNormal, "FW Status Register4: 0x%08lX\n", static_cast<unsigned long>(status.FWSTS4));
  PrintMessage(kLevelNormal, "FW Status Register5: 0x%08lX\n", static_cast<unsigned long>(status.FWSTS5));
  PrintMessage(kLevelNormal, "FW Status Register6: 0x%08lX\n\n", static_cast<unsigned long>(status.FWSTS6));
  char decoded[kFwStatusDecodeSize];
  const std::size_t length = DecodeFwStatus(status.FWSTS1, status.FWSTS6, status.FWSTS2, status.FWSTS3, status.FWSTS4,
                                            decoded, sizeof(decoded));
  if (length > 0) PrintMessage(kLevelNormal, "%s", decoded);
}
