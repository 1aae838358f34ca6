// COM and WMI as the simulated system serves them: COM's state per thread,
// the process's COM security, the WBEM locator and the namespaces whose
// classes the machine's providers register. Every object and string handed
// out is counted until released; each step can be told to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "os/wmi.h"

namespace sim {

class Machine;

// The steps of a WMI method call, each of which a test can make fail.
enum class WmiStep : std::uint8_t {
  kInitialize,  // CoInitializeEx: E_OUTOFMEMORY
  kSecurity,    // CoInitializeSecurity: E_FAIL
  kLocator,     // creating the locator: REGDB_E_CLASSNOTREG
  kConnect,     // ConnectServer: WBEM_E_INVALID_NAMESPACE
  kBlanket,     // CoSetProxyBlanket: E_INVALIDARG
  kGetClass,    // GetObject: WBEM_E_FAILED
  kGetMethod,   // GetMethod: WBEM_E_FAILED
  kSpawn,       // SpawnInstance: WBEM_E_FAILED
  kConvert,     // VariantChangeType: E_OUTOFMEMORY
  kPut,         // Put: WBEM_E_FAILED
  kExec,        // ExecMethod: WBEM_E_FAILED
};

// COM on one thread.
struct ComThread {
  int initialisations = 0;  // counted CoInitializeEx calls not yet undone
  bool multithreaded = false;
};

// A method call as a provider receives it: the key of the instance and the
// in-parameters (uint32 values by name).
struct WmiMethodCall {
  std::string instance;  // the key's value from the object path
  std::map<std::string, std::uint32_t> in;
};

// A class of a namespace with its one method.
struct WmiClassModel {
  std::string name;
  std::string key;  // the key property of its instances
  std::string method;
  std::vector<std::string> in_parameters;  // uint32 each
  std::function<os::HRESULT(Machine&, const WmiMethodCall&)> execute;
};

struct Wmi {
  // Faults.
  std::set<WmiStep> fails;
  // The process's COM security was set (by a call, or before the program ran).
  bool security_set = false;

  // State and observations.
  std::map<std::uint32_t, ComThread> threads;  // by thread id; a thread without COM has no entry
  std::set<const void*> objects;               // locators, services and class objects not yet released
  std::set<const void*> strings;               // strings of variants not yet cleared
  int unbalanced_uninitializations = 0;        // CoUninitialize on a thread without COM
  std::vector<std::string> log;                // "connect root\wmi", "exec <path> <method>", in order

  bool Fails(WmiStep step) const { return fails.count(step) != 0; }
  // The thread's COM, or null.
  const ComThread* Thread(std::uint32_t id) const;
};

// The classes of a namespace (lower-case comparison of its name) that the
// machine's providers offer now.
std::vector<WmiClassModel> WmiClasses(Machine& machine, std::string_view namespace_name);

}  // namespace sim
