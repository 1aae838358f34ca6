#include "sim/description/swfw_firmware.h"

namespace sim::description {

bool ReadSwFwHold(Context& context, const toml::node& node, const std::string& key, SwFwSyncDraft& draft) {
  return context.Number(node, key, 1, 0xFFFF, draft.hold.emplace());
}

bool ReadSwFwMs(Context& context, const toml::node& node, const std::string& key, SwFwSyncDraft& draft) {
  draft.ms_where = node.source();
  return context.Number(node, key, 1, 3600000, draft.ms.emplace());
}

bool SwFwSyncFirmwareOf(Context& context, const std::string& key, const SwFwSyncDraft& draft,
                        SwFwSyncFirmware& firmware) {
  if (draft.ms && !draft.hold) return context.Fail(draft.ms_where, Join(key, "swfw_ms"), "needs swfw_hold");
  firmware.swfw_hold = draft.hold.value_or(0);
  firmware.swfw_hold_us.reset();
  if (draft.ms) firmware.swfw_hold_us = *draft.ms * 1000;
  return true;
}

}  // namespace sim::description
