// Handles: numbered as the system numbers them, each owning its object.
#include "sim/core/handles.h"

#include <utility>

namespace sim {

void* Handles::Add(std::unique_ptr<KernelObject> object) {
  const std::uintptr_t handle = next;
  next += 4;
  open[handle] = std::move(object);
  return reinterpret_cast<void*>(handle);
}

KernelObject* Handles::FindBySearch(void* handle) const {
  const auto found = open.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == open.end()) return nullptr;
  last_handle_ = handle;
  last_object_ = found->second.get();
  return last_object_;
}

bool Handles::Close(void* handle) {
  if (handle == last_handle_) last_handle_ = nullptr;
  return open.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
}

}  // namespace sim
