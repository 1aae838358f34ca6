// The configuration records an adapter keeps besides its operation table:
// feature masks, link security, IPsec with its SA table, five-tuple and
// flow-director filters, virtualization, transmit offload and time sync;
// the scaled-time arithmetic and the physical-layer names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwl.h"

struct HwlAdapter;

// ---- records ----------------------------------------------------------------------
// Opaque to the library; the module gives it its meaning.
struct HwlWiresafeConfiguration {
  std::uint8_t Data[220];
};
static_assert(sizeof(HwlWiresafeConfiguration) == 220);

// One IPsec security association.
struct HwlIpsecSa {
  std::uint8_t Key[16];
  std::uint32_t Salt;
  std::uint8_t Reserved1[12];
  std::uint32_t Settings[3];  // bytes 32, 36 and 40
  std::uint8_t Reserved2[8];
  std::uint8_t Flags[2];  // a first flag of 1: the key and salt are cleared before the entry is loaded
  std::uint8_t Reserved3[2];
};
static_assert(sizeof(HwlIpsecSa) == 56);
static_assert(offsetof(HwlIpsecSa, Settings) == 32 && offsetof(HwlIpsecSa, Flags) == 52);

struct HwlIpsecConfiguration {
  HwlIpsecSa* SaTable;  // the library's own table once set; the caller's in a call
  std::uint16_t Word;
  std::uint8_t CurrentSa;
  std::uint8_t Settings[4];
  std::uint8_t Reserved;
};
static_assert(sizeof(HwlIpsecConfiguration) == 12);

// A five-tuple filter: the callers' tables and the generated test filters.
struct HwlTupleFilter {
  std::uint32_t FirstValue;
  std::uint32_t SecondValue;
  std::uint16_t FirstPort;
  std::uint16_t SecondPort;
  std::uint8_t Queue;
  std::uint8_t Reserved[7];
};
static_assert(sizeof(HwlTupleFilter) == 20);

constexpr std::uint32_t HWL_TEST_FILTER_COUNT = 10;

struct HwlTupleFilterConfiguration {
  HwlTupleFilter* FilterTable;
  std::uint8_t Settings[24];
  HwlTupleFilter TestFilters[HWL_TEST_FILTER_COUNT];
};
static_assert(sizeof(HwlTupleFilterConfiguration) == 228);
static_assert(offsetof(HwlTupleFilterConfiguration, TestFilters) == 28);

struct HwlFlowDirectorFilter {
  std::uint32_t Word;
  std::uint32_t SourceAddress[4];
  std::uint32_t DestinationAddress[4];
  std::uint16_t SourcePort;
  std::uint16_t DestinationPort;
  std::uint16_t EtherType;
  std::uint8_t Reserved1;
  std::uint8_t Queue;
  std::uint8_t Reserved2[4];
};
static_assert(sizeof(HwlFlowDirectorFilter) == 48);
static_assert(offsetof(HwlFlowDirectorFilter, SourcePort) == 36 && offsetof(HwlFlowDirectorFilter, Queue) == 43);

struct HwlFlowDirectorConfiguration {
  HwlFlowDirectorFilter* FilterTable;
  std::uint8_t Settings[16];
  HwlFlowDirectorFilter TestFilters[HWL_TEST_FILTER_COUNT];
};
static_assert(sizeof(HwlFlowDirectorConfiguration) == 500);
static_assert(offsetof(HwlFlowDirectorConfiguration, TestFilters) == 20);

// Opaque; modules read the first byte.
struct HwlVirtualizationConfiguration {
  std::uint8_t Mode;
  std::uint8_t Data[11];
};
static_assert(sizeof(HwlVirtualizationConfiguration) == 12);

// Opaque but for the module's change flag.
struct HwlTxOffloadConfiguration {
  std::uint8_t Data[29];
  std::uint8_t Changed;
  std::uint8_t Reserved[2];
};
static_assert(sizeof(HwlTxOffloadConfiguration) == 32);

// Mantissa x 1000^Exponent.
struct HwlScaledTime {
  std::uint64_t Mantissa;
  std::int32_t Exponent;
  std::uint32_t Reserved;
};
static_assert(sizeof(HwlScaledTime) == 16);

struct HwlTimeSyncConfiguration {
  std::uint32_t Mode;
  std::uint32_t Reserved1;
  HwlScaledTime Period;
  HwlScaledTime Target;
  std::uint64_t PinDelay;
  std::uint8_t PinFlag;
  std::uint8_t Reserved2[7];
};
static_assert(sizeof(HwlTimeSyncConfiguration) == 56);
static_assert(offsetof(HwlTimeSyncConfiguration, Period) == 8 && offsetof(HwlTimeSyncConfiguration, Target) == 24 &&
              offsetof(HwlTimeSyncConfiguration, PinDelay) == 40 && offsetof(HwlTimeSyncConfiguration, PinFlag) == 48);

// ---- feature masks and value ----------------------------------------------------------
constexpr std::uint32_t HWL_DEFAULT_FEATURE_VALUE = 560;

std::uint32_t HwlGetSupportedFeatures(HwlAdapter* handle);
std::uint32_t HwlGetEnabledFeatures(HwlAdapter* handle);
bool HwlIsFeatureSupported(HwlAdapter* handle, std::uint32_t mask);
bool HwlIsFeatureEnabled(HwlAdapter* handle, std::uint32_t mask);
// HwlSetEnabledFeatures is slot 189's entry point (hwl_adapter.h).
[[nodiscard]] HWL_STATUS HwlSetFeatureValue(HwlAdapter* handle, std::uint32_t value);
[[nodiscard]] HWL_STATUS HwlGetFeatureValue(HwlAdapter* handle, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlSetDefaultFeatureValue(HwlAdapter* handle);

// ---- configuration records --------------------------------------------------------------
[[nodiscard]] HWL_STATUS HwlSetWiresafeConfiguration(HwlAdapter* handle, const HwlWiresafeConfiguration* record);
[[nodiscard]] HWL_STATUS HwlGetWiresafeConfiguration(HwlAdapter* handle, HwlWiresafeConfiguration* record);

[[nodiscard]] HWL_STATUS HwlSetIpsecConfiguration(HwlAdapter* handle, const HwlIpsecConfiguration* record);
[[nodiscard]] HWL_STATUS HwlGetIpsecConfiguration(HwlAdapter* handle, HwlIpsecConfiguration* record);
[[nodiscard]] HWL_STATUS _HwlSetDefaultIpsecConfiguration(HwlAdapter* handle);
[[nodiscard]] HWL_STATUS _HwlGetCurrentIpsecSa(HwlAdapter* handle, HwlIpsecSa* entry);
[[nodiscard]] HWL_STATUS _HwlSetCurrentIpsecSa(HwlAdapter* handle, std::uint8_t index, std::uint8_t flag);

[[nodiscard]] HWL_STATUS HwlSetTupleFilterConfiguration(HwlAdapter* handle, const HwlTupleFilterConfiguration* record,
                                                        std::uint8_t generate);
[[nodiscard]] HWL_STATUS HwlGetTupleFilterConfiguration(HwlAdapter* handle, HwlTupleFilterConfiguration* record);
[[nodiscard]] HWL_STATUS HwlSetFlowDirectorConfiguration(HwlAdapter* handle, const HwlFlowDirectorConfiguration* record,
                                                         std::uint8_t generate);
[[nodiscard]] HWL_STATUS HwlGetFlowDirectorConfiguration(HwlAdapter* handle, HwlFlowDirectorConfiguration* record);

[[nodiscard]] HWL_STATUS HwlSetVirtualizationConfiguration(HwlAdapter* handle,
                                                           const HwlVirtualizationConfiguration* record);
[[nodiscard]] HWL_STATUS HwlGetTxOffloadConfiguration(HwlAdapter* handle, HwlTxOffloadConfiguration* record);

[[nodiscard]] HWL_STATUS HwlSetTimeSyncConfiguration(HwlAdapter* handle, const HwlTimeSyncConfiguration* record);
[[nodiscard]] HWL_STATUS HwlGetTimeSyncConfiguration(HwlAdapter* handle, HwlTimeSyncConfiguration* record);
[[nodiscard]] HWL_STATUS HwlGetTimeSyncMode(HwlAdapter* handle, std::uint32_t* mode);
[[nodiscard]] HWL_STATUS HwlSetTimeSyncMode(HwlAdapter* handle, std::uint32_t mode);
[[nodiscard]] HWL_STATUS HwlGetTimeSyncPeriod(HwlAdapter* handle, HwlScaledTime* period);
[[nodiscard]] HWL_STATUS HwlSetTimeSyncPeriod(HwlAdapter* handle, HwlScaledTime period);

// Frees the SA and filter tables the records hold; the release of an
// adapter calls it before the record goes. Safe to call twice.
void _HwlFreeConfigurationRecords(HwlAdapter* handle);

// ---- scaled time ----------------------------------------------------------------------------
[[nodiscard]] HWL_STATUS HwlComputeSdpDelay(HwlAdapter* handle, std::uint64_t divisor, std::int32_t exponent,
                                            std::uint32_t word, std::uint8_t flag);
[[nodiscard]] HWL_STATUS HwlNormalizeTimeValues(HwlScaledTime* first, HwlScaledTime* second);
[[nodiscard]] HWL_STATUS HwlMakeTimeValue(std::uint64_t divisor, std::int32_t exponent, HwlScaledTime* value);
std::uint64_t HwlDivideTimeValues(HwlScaledTime divisor, HwlScaledTime dividend);

// ---- physical layer ---------------------------------------------------------------------------
constexpr std::uint32_t HWL_PHYSICAL_LAYER_NAMES = 128;
constexpr std::uint32_t HWL_PHYSICAL_LAYER_NAME_BYTES = 128;

std::uint32_t HwlRegisterPhysicalLayerName(std::uint32_t code, const char* name);
const char* HwlGetPhysicalLayerName(std::uint32_t code);
// Forgets every name, as a new process starts. For tests.
void _HwlClearPhysicalLayerNames();
// HwlGetPhysicalLayer, HwlSetPhysicalLayer and HwlGetSupportedPhysicalLayers
// are slots 224 to 226 (hwl_adapter.h).
