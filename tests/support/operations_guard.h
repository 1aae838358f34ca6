// Puts a record back as it was: a test or a helper that fills entries of an
// adapter's operation table (or its flash record) for a while restores the
// whole table when it goes, whatever it filled in between.
#pragma once

#include "hwl_adapter.h"

namespace test {

template <typename Record>
class ScopedRestore {
 public:
  explicit ScopedRestore(Record& record) : record_(record), saved_(record) {}
  ~ScopedRestore() { record_ = saved_; }
  ScopedRestore(const ScopedRestore&) = delete;
  ScopedRestore& operator=(const ScopedRestore&) = delete;

  const Record& saved() const { return saved_; }

 private:
  Record& record_;
  const Record saved_;
};

using OperationsGuard = ScopedRestore<HwlAdapterOperations>;

}  // namespace test
