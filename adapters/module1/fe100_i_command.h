// The command unit: the CSR command handshake, the opening command block,
// command execution on the CB ring, the fills, the configuration byte map
// and the module-internal general control and status helpers.
#pragma once

#include <cstdint>

#include "fe100_context.h"

// A fill writes a CB's command word and parameters from `data` and `length`.
using Fe100Fill = HWL_STATUS (*)(HwlAdapter* adapter, Fe100Cb* cb, const void* data, std::uint32_t length);

// Waits for the command byte to clear, then writes the pointer (when not 0) and the command.
[[nodiscard]] HWL_STATUS _HwlFe100IssueCsrCommand(HwlAdapter* adapter, std::uint8_t command, std::uint32_t pointer);
// A no-operation CB that suspends, and CU start with it; sets the command-unit-running flag.
[[nodiscard]] HWL_STATUS _HwlFe100IssueFirstCb(HwlAdapter* adapter);
// Fills the next CB to send, hands it over and resumes the command unit.
[[nodiscard]] HWL_STATUS _HwlFe100ExecuteCb(HwlAdapter* adapter, const void* data, std::uint32_t length,
                                            Fe100Fill fill);
[[nodiscard]] HWL_STATUS _HwlFe100FillSetupAddressCb(HwlAdapter* adapter, Fe100Cb* cb, const void* data,
                                                     std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlFe100FillConfigureCb(HwlAdapter* adapter, Fe100Cb* cb, const void* data,
                                                  std::uint32_t length);
[[nodiscard]] HWL_STATUS _HwlFe100FillEndOfListCb(HwlAdapter* adapter, Fe100Cb* cb, const void* data,
                                                  std::uint32_t length);

void _HwlFe100SetDefaultConfigurationByteMap(HwlAdapter* adapter);
void _HwlFe100PrintConfigurationByteMap(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlFe100GetConfigurationByteMap(HwlAdapter* adapter, std::uint8_t* map,
                                                          std::uint32_t* length);
[[nodiscard]] HWL_STATUS _HwlFe100SetConfigurationByteMap(HwlAdapter* adapter, std::uint8_t* map,
                                                          std::uint32_t* length);
[[nodiscard]] HWL_STATUS _HwlFe100GetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlFe100SetFlowControlPauseTime(HwlAdapter* adapter, std::uint32_t value);

// Not called by the library: general control bit 2, general status bit 6, the event byte.
void _HwlFe100SetGeneralControlFlag(HwlAdapter* adapter);
void _HwlFe100ClearGeneralControlFlag(HwlAdapter* adapter);
bool _HwlFe100WaitGeneralStatus(HwlAdapter* adapter);
bool _HwlFe100IsInterruptPending(HwlAdapter* adapter);
