// The shared code's own messages out of a trace: the send's lines
// ("AQTX: ...") and the descriptor dumps left out.
#pragma once

#include <string>
#include <vector>

namespace lan40g_test {

inline std::vector<std::string> OwnMessages(const std::vector<std::string>& trace) {
  std::vector<std::string> messages;
  for (const std::string& line : trace) {
    if (line.rfind("AQTX: ", 0) == 0 || line.rfind("AQ CMD", 0) == 0 || line.rfind("\t", 0) == 0) continue;
    messages.push_back(line);
  }
  return messages;
}

}  // namespace lan40g_test
