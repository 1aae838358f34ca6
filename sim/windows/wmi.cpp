// COM and WMI: COM's state per thread, the locator, one namespace's services,
// class objects, parameter instances and the strings of variants.
#include "sim/windows/wmi.h"

#include <cctype>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "sim/core/fault.h"
#include "sim/machine.h"
#include "sim/windows/services.h"

namespace sim {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

std::string TextOf(const os::WCHAR* text) { return text == nullptr ? std::string() : Utf8Of(text); }

// The one way objects end: released once, never twice.
void Forget(Machine& machine, const void* object) {
  if (machine.wmi.objects.erase(object) == 0) MachineFault("COM: an object was released that is not live");
}

os::BSTR NewString(Machine& machine, std::string_view text) {
  const std::u16string wide = Utf16Of(text);
  auto* string = new os::WCHAR[wide.size() + 1];
  wide.copy(string, wide.size());
  string[wide.size()] = 0;
  machine.wmi.strings.insert(string);
  return string;
}

// A decimal number of at most 32 bits, the whole text.
bool ParseUint32(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number > 0xFFFFFFFFu) return false;
  value = static_cast<std::uint32_t>(number);
  return true;
}

class ClassObject final : public os::WbemClassObject {
 public:
  enum class Kind { kClass, kSignature, kInstance };

  ClassObject(Machine& machine, Kind kind, WmiClassModel model, std::vector<std::string> properties)
      : machine_(machine), kind_(kind), model_(std::move(model)), properties_(std::move(properties)) {
    machine_.wmi.objects.insert(this);
  }

  os::ULONG Release() override {
    Forget(machine_, this);
    delete this;
    return 0;
  }

  os::HRESULT Put(const os::WCHAR* name, os::LONG, os::Variant* value, os::LONG cim_type) override {
    if (machine_.wmi.Fails(WmiStep::kPut)) return os::WBEM_E_FAILED;
    if (name == nullptr || value == nullptr || kind_ != Kind::kInstance) return os::WBEM_E_INVALID_PARAMETER;
    const std::string property = TextOf(name);
    bool known = false;
    for (const std::string& p : properties_) known = known || SameName(p, property);
    if (!known) return os::WBEM_E_NOT_FOUND;
    if (cim_type != os::CIM_UINT32) return os::WBEM_E_TYPE_MISMATCH;
    std::uint32_t number = 0;
    if (value->vt == os::VT_I4) {
      number = static_cast<std::uint32_t>(value->lVal);
    } else if (value->vt != os::VT_BSTR || value->bstrVal == nullptr || !ParseUint32(TextOf(value->bstrVal), number)) {
      return os::WBEM_E_TYPE_MISMATCH;
    }
    values_[Lower(property)] = number;
    return os::S_OK;
  }

  os::HRESULT SpawnInstance(os::LONG, os::WbemClassObject** instance) override {
    if (machine_.wmi.Fails(WmiStep::kSpawn)) return os::WBEM_E_FAILED;
    if (instance == nullptr || kind_ == Kind::kInstance) return os::WBEM_E_INVALID_PARAMETER;
    *instance = new ClassObject(machine_, Kind::kInstance, model_, properties_);
    return os::S_OK;
  }

  os::HRESULT GetMethod(const os::WCHAR* name, os::LONG, os::WbemClassObject** in_signature,
                        os::WbemClassObject** out_signature) override {
    if (machine_.wmi.Fails(WmiStep::kGetMethod)) return os::WBEM_E_FAILED;
    if (name == nullptr || kind_ != Kind::kClass) return os::WBEM_E_INVALID_PARAMETER;
    if (!SameName(TextOf(name), model_.method)) return os::WBEM_E_NOT_FOUND;
    if (in_signature != nullptr) {
      *in_signature = new ClassObject(machine_, Kind::kSignature, model_, model_.in_parameters);
    }
    if (out_signature != nullptr) *out_signature = new ClassObject(machine_, Kind::kSignature, model_, {});
    return os::S_OK;
  }

  Kind kind() const { return kind_; }
  const std::map<std::string, std::uint32_t>& values() const { return values_; }

 private:
  ~ClassObject() = default;

  Machine& machine_;
  Kind kind_;
  WmiClassModel model_;
  std::vector<std::string> properties_;
  std::map<std::string, std::uint32_t> values_;  // by lower-case name
};

// "Class.Key=\"value\"": the class, the key and its value.
bool ParseObjectPath(const std::string& path, std::string& class_name, std::string& key, std::string& value) {
  const std::size_t dot = path.find('.');
  const std::size_t equals = path.find('=', dot == std::string::npos ? 0 : dot);
  if (dot == std::string::npos || equals == std::string::npos || path.size() < equals + 3 || path[equals + 1] != '"' ||
      path.back() != '"') {
    return false;
  }
  class_name = path.substr(0, dot);
  key = path.substr(dot + 1, equals - dot - 1);
  value = path.substr(equals + 2, path.size() - equals - 3);
  return true;
}

class WbemNamespace final : public os::WbemServices {
 public:
  WbemNamespace(Machine& machine, std::string namespace_name)
      : machine_(machine), namespace_(std::move(namespace_name)) {
    machine_.wmi.objects.insert(this);
  }

  os::ULONG Release() override {
    Forget(machine_, this);
    delete this;
    return 0;
  }

  os::HRESULT GetObject(const os::WCHAR* path, os::LONG, void*, os::WbemClassObject** object, void*) override {
    if (machine_.wmi.Fails(WmiStep::kGetClass)) return os::WBEM_E_FAILED;
    if (path == nullptr || object == nullptr) return os::WBEM_E_INVALID_PARAMETER;
    const WmiClassModel* found = Find(TextOf(path));
    if (found == nullptr) return os::WBEM_E_NOT_FOUND;
    *object = new ClassObject(machine_, ClassObject::Kind::kClass, *found, {});
    return os::S_OK;
  }

  os::HRESULT ExecMethod(const os::WCHAR* object_path, const os::WCHAR* method_name, os::LONG, void*,
                         os::WbemClassObject* in_parameters, os::WbemClassObject** out_parameters, void*) override {
    const std::string path = TextOf(object_path);
    const std::string method = TextOf(method_name);
    if (machine_.keeps_records()) machine_.wmi.log.push_back("exec " + path + " " + method);
    if (machine_.wmi.Fails(WmiStep::kExec)) return os::WBEM_E_FAILED;
    WmiMethodCall call;
    std::string class_name, key;
    if (!ParseObjectPath(path, class_name, key, call.instance)) return os::WBEM_E_INVALID_OBJECT_PATH;
    const WmiClassModel* found = Find(class_name);
    if (found == nullptr || !SameName(key, found->key)) return os::WBEM_E_NOT_FOUND;
    if (!SameName(method, found->method)) return os::WBEM_E_INVALID_METHOD;
    const auto* in = dynamic_cast<const ClassObject*>(in_parameters);
    if (in == nullptr || in->kind() != ClassObject::Kind::kInstance) return os::WBEM_E_INVALID_PARAMETER;
    for (const std::string& parameter : found->in_parameters) {
      const auto value = in->values().find(Lower(parameter));
      if (value == in->values().end()) return os::WBEM_E_INVALID_PARAMETER;
      call.in[parameter] = value->second;
    }
    const os::HRESULT result = found->execute(machine_, call);
    if (os::Succeeded(result) && out_parameters != nullptr) {
      *out_parameters = new ClassObject(machine_, ClassObject::Kind::kInstance, *found, {});
    }
    return result;
  }

  bool blanket = false;  // the caller set the calls' authentication

 private:
  ~WbemNamespace() = default;

  const WmiClassModel* Find(const std::string& name) {
    classes_ = WmiClasses(machine_, namespace_);
    for (const WmiClassModel& model : classes_) {
      if (SameName(model.name, name)) return &model;
    }
    return nullptr;
  }

  Machine& machine_;
  std::string namespace_;
  std::vector<WmiClassModel> classes_;
};

class Locator final : public os::WbemLocator {
 public:
  explicit Locator(Machine& machine) : machine_(machine) { machine_.wmi.objects.insert(this); }

  os::ULONG Release() override {
    Forget(machine_, this);
    delete this;
    return 0;
  }

  os::HRESULT ConnectServer(const os::WCHAR* network_resource, const os::WCHAR*, const os::WCHAR*, const os::WCHAR*,
                            os::LONG, const os::WCHAR*, void*, os::WbemServices** services) override {
    const std::string name = TextOf(network_resource);
    if (machine_.keeps_records()) machine_.wmi.log.push_back("connect " + name);
    if (machine_.wmi.Fails(WmiStep::kConnect)) return os::WBEM_E_INVALID_NAMESPACE;
    if (network_resource == nullptr || services == nullptr) return os::WBEM_E_INVALID_PARAMETER;
    // The system's own namespaces; providers add classes, not namespaces.
    if (!SameName(name, "root\\wmi") && !SameName(name, "root\\cimv2")) return os::WBEM_E_INVALID_NAMESPACE;
    *services = new WbemNamespace(machine_, name);
    return os::S_OK;
  }

 private:
  ~Locator() = default;
  Machine& machine_;
};

ComThread* CurrentComThread(Machine& machine) {
  const auto found = machine.wmi.threads.find(machine.threads.current_id());
  return found == machine.wmi.threads.end() ? nullptr : &found->second;
}

}  // namespace

const ComThread* Wmi::Thread(std::uint32_t id) const {
  const auto found = threads.find(id);
  return found == threads.end() ? nullptr : &found->second;
}

std::vector<WmiClassModel> WmiClasses(Machine& machine, std::string_view namespace_name) {
  std::vector<WmiClassModel> classes;
  for (const DeviceEntry& entry : machine.devices().entries()) {
    if (!entry.wmi_classes || !SameName(namespace_name, entry.wmi_namespace)) continue;
    std::vector<WmiClassModel> more = entry.wmi_classes(machine);
    classes.insert(classes.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return classes;
}

}  // namespace sim

namespace os {

HRESULT CoInitializeEx(void*, DWORD co_init) {
  auto& machine = sim::Current();
  if (machine.wmi.Fails(sim::WmiStep::kInitialize)) return E_OUTOFMEMORY;
  const bool multithreaded = (co_init & COINIT_APARTMENTTHREADED) == 0;
  sim::ComThread* thread = sim::CurrentComThread(machine);
  if (thread == nullptr) {
    machine.wmi.threads[machine.threads.current_id()] = sim::ComThread{1, multithreaded};
    return S_OK;
  }
  if (thread->multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  ++thread->initialisations;
  return S_FALSE;
}

void CoUninitialize() {
  auto& machine = sim::Current();
  sim::ComThread* thread = sim::CurrentComThread(machine);
  if (thread == nullptr) {
    ++machine.wmi.unbalanced_uninitializations;
    return;
  }
  if (--thread->initialisations == 0) machine.wmi.threads.erase(machine.threads.current_id());
}

HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD, DWORD, void*, DWORD, void*) {
  auto& machine = sim::Current();
  if (sim::CurrentComThread(machine) == nullptr) return CO_E_NOTINITIALIZED;
  if (machine.wmi.Fails(sim::WmiStep::kSecurity)) return E_FAIL;
  if (machine.wmi.security_set) return RPC_E_TOO_LATE;
  machine.wmi.security_set = true;
  return S_OK;
}

HRESULT CoCreateWbemLocator(DWORD class_context, WbemLocator** locator) {
  auto& machine = sim::Current();
  if (locator == nullptr) return E_POINTER;
  *locator = nullptr;
  if (sim::CurrentComThread(machine) == nullptr) return CO_E_NOTINITIALIZED;
  if (machine.wmi.Fails(sim::WmiStep::kLocator) || (class_context & CLSCTX_INPROC_SERVER) == 0) {
    return REGDB_E_CLASSNOTREG;
  }
  *locator = new sim::Locator(machine);
  return S_OK;
}

HRESULT CoSetProxyBlanket(WbemServices* proxy, DWORD, DWORD, const WCHAR*, DWORD, DWORD, void*, DWORD) {
  auto& machine = sim::Current();
  auto* services = dynamic_cast<sim::WbemNamespace*>(proxy);
  if (services == nullptr || machine.wmi.Fails(sim::WmiStep::kBlanket)) return E_INVALIDARG;
  services->blanket = true;
  return S_OK;
}

void VariantInit(Variant* variant) {
  if (variant == nullptr) return;
  variant->vt = VT_EMPTY;
  variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
  variant->llVal = 0;
}

HRESULT VariantClear(Variant* variant) {
  if (variant == nullptr) return E_INVALIDARG;
  if (variant->vt == VT_BSTR && variant->bstrVal != nullptr) {
    auto& machine = sim::Current();
    if (machine.wmi.strings.erase(variant->bstrVal) == 0) sim::MachineFault("COM: a string was freed that is not live");
    delete[] variant->bstrVal;
  }
  VariantInit(variant);
  return S_OK;
}

HRESULT VariantChangeType(Variant* destination, const Variant* source, WORD, VARTYPE vt) {
  auto& machine = sim::Current();
  if (destination == nullptr || source == nullptr) return E_INVALIDARG;
  if (source->vt == vt && vt != VT_BSTR) {
    *destination = *source;
    return S_OK;
  }
  if (source->vt != VT_I4 || vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  if (machine.wmi.Fails(sim::WmiStep::kConvert)) return E_OUTOFMEMORY;
  const LONG value = source->lVal;
  if (destination != source) VariantClear(destination);
  destination->vt = VT_BSTR;
  destination->bstrVal = sim::NewString(machine, std::to_string(value));
  return S_OK;
}

}  // namespace os
