// The fixture of shared-code tests whose context is their own, with no
// adapter behind it (its slots are the test's): a machine for the trace,
// diagnostics only, and the diagnostic lines as the code wrote them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/lan10g/lan10g_hw.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10g_test {

class Lan10gContextTest : public ::testing::Test {
 public:
  Lan10gContextTest() { HwlSetDebugMask(LAN10G_TRACE_DIAG); }
  ~Lan10gContextTest() override { HwlResetTraceState(); }

  // The diagnostic lines, each without the clock and the function's name.
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    for (const std::string& line : machine_.process.debugger_output) {
      const std::string text = line.substr(line.find(": ", 9) + 2);
      lines.push_back(text.substr(text.find(": ") + 2));
    }
    return lines;
  }
  void ClearTrace() { machine_.process.debugger_output.clear(); }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
};

}  // namespace lan10g_test
