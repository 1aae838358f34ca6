// The [[adapter]] section: network adapters modelled behind their
// registers, each on a PCI function of its own. The keys every adapter has
// are read here; the rest of an entry goes to its kind (sim/description/adapter.h).
#include "sim/description/adapter.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/limits.h"
#include "sim/description/pci.h"

namespace sim::description {

// Every kind, defined in its model's folder.
#define ADAPTER_KIND(row) extern const AdapterKind row;
#include "sim/devices/adapter_kinds.def"
#undef ADAPTER_KIND

namespace {

constexpr const AdapterKind* kKinds[] = {
#define ADAPTER_KIND(row) &row,
#include "sim/devices/adapter_kinds.def"
#undef ADAPTER_KIND
};

// The kinds' names, for the error that lists them.
std::vector<std::string_view> ModelNames() {
  std::vector<std::string_view> names;
  for (const AdapterKind* kind : kKinds) names.push_back(kind->model);
  return names;
}

// An adapter as described, placed when the whole description is sound.
struct AdapterEntry {
  std::uint32_t function = 0;  // Pci::Key
  std::uint16_t device_id = 0;
  std::uint8_t revision = 2;
  std::unique_ptr<AdapterSettings> settings;  // the kind's own keys
  const AdapterKind* kind = nullptr;
  toml::source_region where;
};

using A = AdapterEntry;

// Keys read before the others, or by the entry as a whole.
bool Taken(Context&, const toml::node&, const std::string&, A&) { return true; }

constexpr Field<A> kAdapterFields[] = {
    {"bus", Taken},
    {"device", Taken},
    {"function", Taken},
    {"model", [](Context& c, const toml::node& n, const std::string& k, A&) {
       std::string model;
       return Choice(c, n, k, ModelNames(), model);
     }},
    {"device_id", [](Context& c, const toml::node& n, const std::string& k, A& s) { return c.Number(n, k, 0, 0xFFFF, s.device_id); }},
    {"revision", [](Context& c, const toml::node& n, const std::string& k, A& s) { return c.Number(n, k, 0, 255, s.revision); }},
};

// The keys every adapter has, then those of its kind; any other is unknown.
bool ReadEntry(Context& context, const toml::table& table, const std::string& entry_key, A& adapter) {
  for (const auto& [key, node] : table) {
    const std::string name = Join(entry_key, key.str());
    const auto field = std::find_if(std::begin(kAdapterFields), std::end(kAdapterFields),
                                    [&key](const Field<A>& f) { return f.name == key.str(); });
    if (field != std::end(kAdapterFields)) {
      if (!field->read(context, node, name, adapter)) return false;
    } else if (adapter.settings != nullptr && adapter.settings->Knows(key.str())) {
      if (!adapter.settings->Read(context, node, key.str(), name)) return false;
    } else {
      return context.Fail(Where(key, node), name, "unknown key");
    }
  }
  return true;
}

constexpr std::uint16_t kDecoding = 0x0007;  // I/O, memory, bus master

class AdapterSection final : public Section {
 public:
  explicit AdapterSection(const Machine&) {}

  bool Read(Context& context, const toml::node& node, const std::string& key, Drafts&) override {
    const toml::array* list = context.Array(node, key);
    if (list == nullptr) return false;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string entry_key = Index(key, i);
      const toml::table* table = context.Table((*list)[i], entry_key);
      if (table == nullptr) return false;
      if (adapters_.size() >= kMaxAdapters) {
        return context.Fail(table->source(), entry_key, "more than " + std::to_string(kMaxAdapters) + " adapters");
      }
      AdapterEntry adapter;
      adapter.where = table->source();
      const toml::node* place[] = {table->get("bus"), table->get("device"), table->get("function")};
      if (place[0] == nullptr || place[1] == nullptr || place[2] == nullptr) {
        return context.Fail(table->source(), entry_key, "needs bus, device and function");
      }
      std::uint32_t bus = 0, device = 0, function = 0;
      if (!context.Number(*place[0], Join(entry_key, "bus"), 0, 255, bus) ||
          !context.Number(*place[1], Join(entry_key, "device"), 0, 31, device) ||
          !context.Number(*place[2], Join(entry_key, "function"), 0, 7, function)) {
        return false;
      }
      adapter.function = Pci::Key(bus, device, function);
      const toml::node* model = table->get("model");
      if (model == nullptr || table->get("device_id") == nullptr) {
        return context.Fail(table->source(), entry_key, "needs a model and a device_id");
      }
      // A model no kind has is reported where the walk meets it.
      if (const AdapterKind* kind = model->is_string() ? FindAdapterKind(model->as_string()->get()) : nullptr) {
        adapter.settings = kind->settings();
        adapter.settings->Locate(adapter.function);
        adapter.kind = kind;
      }
      if (!ReadEntry(context, *table, entry_key, adapter) || !adapter.settings->Check(context, adapter.where, entry_key) ||
          !adapter.settings->CheckDevice(context, entry_key, adapter.device_id)) {
        return false;
      }
      adapters_.push_back(std::move(adapter));
    }
    return true;
  }

  // Whether the adapters' functions are free and within the machine's bounds.
  bool Check(Context& context, const Machine& machine, const Drafts& drafts) const override {
    const PciSection* described = drafts.Find<PciSection>();
    const Pci& pci = described != nullptr ? described->pci : machine.pci();
    std::set<std::uint32_t> taken;
    for (std::size_t i = 0; i < adapters_.size(); ++i) {
      const AdapterEntry& adapter = adapters_[i];
      if (pci.Find(adapter.function) != nullptr || !taken.insert(adapter.function).second) {
        return context.Fail(adapter.where, Index("adapter", i),
                            "its function " + Pci::Name(adapter.function) + " is described already");
      }
    }
    for (std::size_t i = 0; i < adapters_.size(); ++i) {
      const std::optional<std::uint32_t> partner = adapters_[i].settings->Partner();
      if (!partner) continue;
      const auto other = std::find_if(adapters_.begin(), adapters_.end(),
                                      [&partner](const AdapterEntry& a) { return a.function == *partner; });
      if (other == adapters_.end()) {
        return context.Fail(adapters_[i].where, Index("adapter", i),
                            "names " + Pci::Name(*partner) + ", where the description places no adapter");
      }
      if (!adapters_[i].settings->CheckPartner(context, Index("adapter", i), other->kind->model, other->device_id)) return false;
    }
    if (pci.functions.size() + adapters_.size() > kMaxPciFunctions ||
        machine.adapters().size() + adapters_.size() > kMaxAdapters) {
      return context.Fail(adapters_.empty() ? toml::source_region{} : adapters_.back().where, "adapter",
                          "more PCI functions or adapters than a machine holds");
    }
    return true;
  }

  // Adds each adapter's function and its model.
  void Commit(Machine& machine) override {
    const std::size_t first = machine.adapters().size();
    BarPlacer placer(machine.pci());
    for (AdapterEntry& adapter : adapters_) {
      const std::uint32_t key = adapter.function;
      PciFunction& function =
          machine.pci().Add(key >> 8, (key >> 3) & 0x1F, key & 0x7, adapter.kind->vendor, adapter.device_id);
      std::unique_ptr<AdapterModel> model = adapter.settings->Make(machine.clock, adapter.device_id);
      model->location = key;
      model->Attach(function, adapter.revision);
      placer.Place(key, function, adapter.kind->bars);
      machine.pci().ConfigWrite(key, 0x04, kDecoding, 2);
      model->SetLogging(machine.keeps_records());
      machine.adapters().push_back(std::move(model));
    }
    for (std::size_t i = first; i < machine.adapters().size(); ++i) machine.adapters()[i]->Placed(machine);
  }

 private:
  std::vector<AdapterEntry> adapters_;
};

}  // namespace

std::span<const AdapterKind* const> AdapterKinds() { return kKinds; }

const AdapterKind* FindAdapterKind(std::string_view model) {
  for (const AdapterKind* kind : kKinds) {
    if (kind->model == model) return kind;
  }
  return nullptr;
}

extern constinit const SectionKind kAdapterSection = SectionOf<AdapterSection>("adapter", true, "no modelled network controllers");

}  // namespace sim::description
