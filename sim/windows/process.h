// What the simulated process sends out besides its console: the texts it
// gives the debugger and the commands it asks the command processor to run.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Process {
  static constexpr std::size_t kDebuggerBound = std::size_t{64} << 20;
  // Every text sent to the debugger, in order, while they fit the bound;
  // past it texts are only counted. A program keeps none (bound 0): nothing
  // reads them, and a long traced run would grow without end.
  std::vector<std::string> debugger_output;
  std::size_t debugger_bytes = 0;
  std::size_t debugger_bound = kDebuggerBound;
  std::size_t debugger_dropped = 0;
  // Runs on the sending thread after each text is kept (a slow debugger,
  // another thread acting meanwhile).
  std::function<void(const std::string& text)> on_debugger_output;

  // The command processor: never a real shell. Every command is recorded and
  // answered with `command_result`; without a processor the answer is -1.
  bool command_processor = true;
  int command_result = 0;
  std::vector<std::string> commands;
};

}  // namespace sim
