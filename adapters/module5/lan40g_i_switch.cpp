// The switch-configuration discovery: one response of the firmware, walked
// element by element for the MAC, the PF and the main VSI. The firmware's
// counts are untrusted: the walk and the copy stay within the response.
#include "lan40g_i_switch.h"

#include <algorithm>
#include <cstring>

#include "hwl_status.h"

namespace {

constexpr std::uint32_t kCopiedBytesPerElement = 32;
constexpr std::uint32_t kMostElements =
    (LAN40G_SWITCH_CONFIG_BYTES - LAN40G_SWITCH_CONFIG_HEADER_BYTES) / LAN40G_SWITCH_ELEMENT_BYTES;

std::uint16_t Word(const std::uint8_t* bytes, std::uint32_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The element types the walk knows and passes over.
bool IsPassedOver(std::uint8_t type) {
  return type == 3 || type == 4 || type == 6 || type == 16 || type == 18;
}

HWL_STATUS CommandFailed(lan40g_hw* hw, std::int32_t status) {
  HwlDebugPrint(LAN40G_TRACE_INIT, "%s: get switch config failed %d aq_err=%x\n", "_HwlLan40gGetSwitchConfiguration",
                status, hw->asq_last_status);
  return HwlStatus(kHwlAdminQueueCommandFailed);
}

void KeepResponse(Lan40gAdapterContext* context, const std::uint8_t* response, std::uint32_t elements) {
  HwlFreeMemory(context->SwitchElements, __FILE__, __LINE__);
  context->SwitchElements = nullptr;
  if (elements == 0) return;
  const std::uint32_t bytes = elements * kCopiedBytesPerElement;
  context->SwitchElements = static_cast<std::uint8_t*>(HwlAllocateMemory(bytes, __FILE__, __LINE__));
  if (context->SwitchElements == nullptr) return;  // the copy is kept for reference only
  std::memset(context->SwitchElements, 0, bytes);
  std::memcpy(context->SwitchElements, response, std::min(bytes, LAN40G_SWITCH_CONFIG_BYTES));
}

}  // namespace

HWL_STATUS _HwlLan40gGetSwitchConfiguration(HwlAdapter* adapter) {
  Lan40gAdapterContext* context = Lan40gContext(adapter);
  if (context == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  lan40g_hw* hw = &context->Hw;

  std::uint8_t response[LAN40G_SWITCH_CONFIG_BYTES] = {};
  const std::int32_t sent = lan40g_aq_get_switch_config(hw, response, sizeof(response), nullptr);
  if (sent != LAN40G_SUCCESS) return CommandFailed(hw, sent);

  const std::uint16_t reported = Word(response, 0);
  HwlDebugPrint(LAN40G_TRACE_INIT, "%s: header: %d reported %d total\n", "_HwlLan40gGetSwitchConfiguration", reported,
                Word(response, 2));
  // No more elements than the response holds, whatever the firmware says.
  const std::uint32_t elements = std::min<std::uint32_t>(reported, kMostElements);
  KeepResponse(context, response, elements);

  HWL_STATUS result = HWL_SUCCESS;
  for (std::uint32_t index = 0; index < elements; ++index) {
    const std::uint8_t* element = response + LAN40G_SWITCH_CONFIG_HEADER_BYTES + index * LAN40G_SWITCH_ELEMENT_BYTES;
    const std::uint8_t type = element[0];
    const std::uint16_t seid = Word(element, 2);
    const std::uint16_t uplink = Word(element, 4);
    HwlDebugPrint(LAN40G_TRACE_INIT, "\t type=%d seid=%d uplink=%d downlink=%d\n", type, seid, uplink,
                  Word(element, 6));
    switch (type) {
      case 1:
        context->MacSeid = seid;
        break;
      case 2:
        context->PfSeid = seid;
        context->MainVsiSeid = uplink;
        HwlDebugPrint(LAN40G_TRACE_INIT, "\t pf_seid=%d main_vsi_seid=%d\n", seid, uplink);
        break;
      case 19: {
        context->MainVsiSeid = seid;
        context->MainVsi.element_id = seid;
        context->MainVsi.buffer = context->MainVsiParameters;
        const std::int32_t status = lan40g_aq_get_element_parameters(hw, &context->MainVsi);
        if (status != LAN40G_SUCCESS) result = CommandFailed(hw, status);
        break;
      }
      default:
        if (!IsPassedOver(type)) {
          HwlDebugPrint(LAN40G_TRACE_INIT, "\t unknown element type=%d seid=%d\n", type, seid);
        }
        break;
    }
  }
  return result;
}
