// The calling process: id, environment, affinity, debugger output and the
// command processor.
#include <cctype>
#include <cstring>
#include <string_view>

#include "os/process.h"
#include "os/system.h"
#include "sim/machine.h"

namespace sim {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace
}  // namespace sim

namespace os {

DWORD GetCurrentProcessId() { return sim::Current().os_identity().process_id; }

BOOL GetProcessAffinityMask(Handle process, DWORD_PTR* process_mask, DWORD_PTR* system_mask) {
  const auto& identity = sim::Current().os_identity();
  if (process != GetCurrentProcess() || process_mask == nullptr || system_mask == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (identity.affinity_query_fails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *process_mask = identity.affinity_mask;
  *system_mask = identity.affinity_mask;
  return TRUE;
}

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
  const auto& environment = sim::Current().os_identity().environment;
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const auto& [variable, value] : environment) {
    if (!sim::SameName(variable, name)) continue;
    if (buffer == nullptr || value.size() >= size) return static_cast<DWORD>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    SetLastError(ERROR_SUCCESS);  // an empty value answers 0 too; the error tells them apart
    return static_cast<DWORD>(value.size());
  }
  SetLastError(ERROR_ENVVAR_NOT_FOUND);
  return 0;
}

void OutputDebugStringA(const char* text) {
  sim::Process& process = sim::Current().process;
  const std::string_view sent = text != nullptr ? text : "";
  if (process.debugger_bytes + sent.size() > process.debugger_bound) {
    ++process.debugger_dropped;
    return;
  }
  process.debugger_bytes += sent.size();
  process.debugger_output.emplace_back(sent);
  if (process.on_debugger_output) process.on_debugger_output(process.debugger_output.back());
}

int system(const char* command) {
  sim::Process& process = sim::Current().process;
  if (command == nullptr) return process.command_processor ? 1 : 0;
  if (!process.command_processor) return -1;
  process.commands.emplace_back(command);
  return process.command_result;
}

}  // namespace os
