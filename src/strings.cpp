// Status words and the registry of their messages.
#include <mutex>

#include "hwl_internal.h"
#include "hwl_status.h"

namespace {

constexpr std::uint32_t kRegistrySize = 1000;

struct StatusRecord {
  std::uint8_t used;
  HWL_STATUS status;
  const char* message;
};

StatusRecord gRegistry[kRegistrySize];
// Timer threads build statuses too: the registry is filled under a lock.
std::mutex gRegistryLock;

}  // namespace

HWL_STATUS HwlMakeStatus(std::uint32_t severity, std::uint32_t facility, std::uint32_t code, const char* message) {
  if (severity == 0 && code == 0) return HWL_SUCCESS;
  const HWL_STATUS status = (severity << 30) | 0x08600000u | (facility << 16) | code;
  const std::lock_guard<std::mutex> hold(gRegistryLock);
  // The used records form one run from the start: the first free one ends it.
  for (StatusRecord& record : gRegistry) {
    if (record.used == 0) {
      record = {1, status, message};
      break;
    }
    if (record.status == status) break;  // the first message registered wins
  }
  return status;
}

const char* HwlGetStatusMessage(HWL_STATUS status) {
  if (status == HWL_SUCCESS) return "Success";
  if (status == HWL_INVALID_PARAMETER) return "A parameter was invalid";
  const std::lock_guard<std::mutex> hold(gRegistryLock);
  for (const StatusRecord& record : gRegistry) {
    if (record.used != 1) break;
    if (record.status == status) return record.message;
  }
  // A code of the library not built yet (or past a full registry): its own
  // text, the first row's where a word has two.
  for (const HwlStatusText* row : kHwlStatusTexts) {
    if (row->word == status) return row->text;
  }
  return nullptr;
}
