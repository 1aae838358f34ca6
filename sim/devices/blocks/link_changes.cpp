#include "sim/devices/blocks/link_changes.h"

#include <utility>

namespace sim {

void LinkChangeSchedule::Set(std::span<const LinkChange> changes, std::function<void(bool up)> apply) {
  Clear();
  apply_ = std::move(apply);
  for (const LinkChange& change : changes) {
    const bool up = change.up;
    // The id is known only once scheduled: the event finds itself by the slot.
    const std::size_t slot = pending_.size();
    pending_.push_back(0);
    pending_[slot] = clock_.At(change.at_us * kMicrosecond, [this, up, slot] {
      pending_[slot] = 0;
      apply_(up);
    });
  }
}

void LinkChangeSchedule::Clear() {
  for (const Clock::EventId id : pending_) {
    if (id != 0) clock_.Cancel(id);
  }
  pending_.clear();
}

}  // namespace sim
