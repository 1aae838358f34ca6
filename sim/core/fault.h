// A fault of a model or of the code under test that must not go unseen:
// the message goes to standard error and the run ends.
#pragma once

#include <string>

namespace sim {

[[noreturn]] void MachineFault(const std::string& message);

}  // namespace sim
