// The output layer's process-wide state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/output.h"
#include "os/files.h"

struct OutputState {
  std::uint32_t verbose = 0;
  std::uint32_t paging = 0;
  char buffer[kOutputBufferSize] = {};
  const char* text = buffer;  // the last formatted message (the buffer, or the overflow text)
  std::size_t length = 0;
  os::File* verbose_log = nullptr;
  os::File* error_log = nullptr;
  bool close_registered = false;
  // A log that failed is reported once; the run's exit code then shows it.
  bool verbose_log_reported = false;
  bool error_log_reported = false;
  bool log_failed = false;
  // Standard output refused a write (not for a reader that has gone): said
  // once on standard error.
  bool stdout_failed = false;
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::uint64_t capacity = 0;  // rows x columns character cells
  std::uint64_t position = 0;  // cells used on the current page
};

extern OutputState gOutput;

// "Error <code>: <text>" on standard error, the name in the text's %s or
// after it: for output that is lost, where it cannot be lost with it.
void ReportOnStderr(int code, const char* name);
