// The [engine] section: the firmware engine's driver and the engine's clients.
#include "sim/description/description.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/windows/namespace.h"
#include "sim/standins/engine.h"
#include "sim/core/limits.h"

namespace sim::description {
namespace {

// Rules and scripted answers, and their bytes, are bounded over all clients.
bool SpendAnswer(Context& context, const toml::source_region& where, const std::string& key, std::size_t bytes) {
  return context.Spend(1, kMaxEngineAnswers, where, key, "engine answers") &&
         context.Spend(bytes, kMaxEngineAnswerBytes, where, key, "bytes of engine answers");
}

// One typed field of a reply: { offset = 28, u16 = 16 }.
struct ReplyFieldDraft {
  std::optional<std::size_t> offset;
  int values = 0;  // how many value keys were given
  std::function<void(Reply&, std::size_t)> apply;
};

template <std::size_t Width>
bool ReadReplyNumber(Context& context, const toml::node& node, const std::string& key, ReplyFieldDraft& field) {
  constexpr std::int64_t kHigh = Width == 8 ? kInt64Max : (std::int64_t{1} << (8 * Width)) - 1;
  std::uint64_t value = 0;
  if (!context.Number(node, key, 0, kHigh, value)) return false;
  ++field.values;
  field.apply = [value](Reply& reply, std::size_t offset) {
    if constexpr (Width == 1) reply.U8(offset, static_cast<std::uint8_t>(value));
    if constexpr (Width == 2) reply.U16(offset, static_cast<std::uint16_t>(value));
    if constexpr (Width == 4) reply.U32(offset, static_cast<std::uint32_t>(value));
    if constexpr (Width == 8) reply.U64(offset, value);
  };
  return true;
}

// Replies and offsets stay within what a client could carry.
constexpr std::int64_t kReplyMax = 1 << 20;

using ReplyFieldField = Field<ReplyFieldDraft>;
constexpr ReplyFieldField kReplyFieldFields[] = {
    {"offset", [](Context& c, const toml::node& n, const std::string& k, ReplyFieldDraft& s) { return c.Number(n, k, 0, kReplyMax, s.offset.emplace()); }},
    {"u8", ReadReplyNumber<1>},
    {"u16", ReadReplyNumber<2>},
    {"u32", ReadReplyNumber<4>},
    {"u64", ReadReplyNumber<8>},
    {"text", [](Context& c, const toml::node& n, const std::string& k, ReplyFieldDraft& s) {
       std::string text;
       if (!c.String(n, k, text)) return false;
       ++s.values;
       s.apply = [text](Reply& reply, std::size_t offset) { reply.Text(offset, text); };
       return true;
     }},
    {"hex", [](Context& c, const toml::node& n, const std::string& k, ReplyFieldDraft& s) {
       std::vector<std::uint8_t> bytes;
       if (!ReadHexText(c, n, k, bytes)) return false;
       ++s.values;
       s.apply = [bytes](Reply& reply, std::size_t offset) { reply.Raw(offset, bytes); };
       return true;
     }},
};

struct RuleDraft {
  std::vector<std::uint8_t> prefix;
  std::vector<std::uint8_t> reply;
  std::vector<ReplyFieldDraft> fields;
  std::optional<std::size_t> length;
};

using RuleField = Field<RuleDraft>;
constexpr RuleField kRuleFields[] = {
    {"request", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) { return ReadHexText(c, n, k, s.prefix); }},
    {"reply", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) { return ReadHexText(c, n, k, s.reply); }},
    {"length", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) { return c.Number(n, k, 0, kReplyMax, s.length.emplace()); }},
    {"fields", [](Context& c, const toml::node& n, const std::string& k, RuleDraft& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         const std::string key = Index(k, i);
         ReplyFieldDraft field;
         if (!ReadFieldTable(c, (*list)[i], key, kReplyFieldFields, field)) return false;
         if (!field.offset || field.values != 1) {
           return c.Fail((*list)[i].source(), key, "a field needs its 'offset' and one of u8, u16, u32, u64, text or hex");
         }
         s.fields.push_back(std::move(field));
       }
       return true;
     }},
};

// Fixed-size bytes in hexadecimal (a MAC address, a UUID).
template <std::size_t N>
bool ReadHexBytes(Context& context, const toml::node& node, const std::string& key, std::array<std::uint8_t, N>& out) {
  std::vector<std::uint8_t> bytes;
  if (!ReadHexText(context, node, key, bytes)) return false;
  if (bytes.size() != N) return context.Fail(node.source(), key, "expected " + std::to_string(N) + " bytes in hexadecimal");
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

using FarlinkInterfaceField = Field<FarlinkInterface>;
constexpr FarlinkInterfaceField kFarlinkInterfaceFields[] = {
    {"exists", [](Context& c, const toml::node& n, const std::string& k, FarlinkInterface& s) { return c.Bool(n, k, s.exists); }},
    {"ipv6_enabled", [](Context& c, const toml::node& n, const std::string& k, FarlinkInterface& s) { return c.Bool(n, k, s.ipv6_enabled); }},
    {"ipv4", [](Context& c, const toml::node& n, const std::string& k, FarlinkInterface& s) { return c.Dword(n, k, s.ipv4); }},
    {"mac", [](Context& c, const toml::node& n, const std::string& k, FarlinkInterface& s) { return ReadHexBytes(c, n, k, s.mac); }},
    {"ipv6", [](Context& c, const toml::node& n, const std::string& k, FarlinkInterface& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       if (list->size() > kFarlinkMaxIpv6Addresses) return c.Fail(n.source(), k, "at most 16 addresses");
       s.ipv6.clear();
       for (std::size_t i = 0; i < list->size(); ++i) {
         std::string text;
         if (!c.String((*list)[i], Index(k, i), text, kFarlinkIpv6TextRoom - 1)) return false;
         s.ipv6.push_back(std::move(text));
       }
       return true;
     }},
};

struct FarlinkStatusDraft {
  std::optional<std::uint32_t> command;
  std::optional<std::uint32_t> status;
};

using FarlinkStatusField = Field<FarlinkStatusDraft>;
constexpr FarlinkStatusField kFarlinkStatusFields[] = {
    {"command", [](Context& c, const toml::node& n, const std::string& k, FarlinkStatusDraft& s) { return c.Dword(n, k, s.command.emplace()); }},
    {"status", [](Context& c, const toml::node& n, const std::string& k, FarlinkStatusDraft& s) { return c.Dword(n, k, s.status.emplace()); }},
};

using FarlinkField = Field<Farlink>;
constexpr FarlinkField kFarlinkFields[] = {
    {"wired", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) { return ReadFieldTable(c, n, k, kFarlinkInterfaceFields, s.wired); }},
    {"wireless", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) { return ReadFieldTable(c, n, k, kFarlinkInterfaceFields, s.wireless); }},
    {"config_state", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) { return c.Dword(n, k, s.config_state); }},
    {"provisioning_mode", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) { return c.Dword(n, k, s.provisioning_mode); }},
    {"uuid", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) { return ReadHexBytes(c, n, k, s.uuid); }},
    {"privacy_level", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) { return c.Dword(n, k, s.privacy_level); }},
    {"link_up", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) { return c.Bool(n, k, s.link_up); }},
    {"status", [](Context& c, const toml::node& n, const std::string& k, Farlink& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         const std::string key = Index(k, i);
         FarlinkStatusDraft entry;
         if (!ReadFieldTable(c, (*list)[i], key, kFarlinkStatusFields, entry)) return false;
         if (!entry.command || !entry.status) return c.Fail((*list)[i].source(), key, "an entry needs its 'command' and 'status'");
         if (!SpendAnswer(c, (*list)[i].source(), key, 0)) return false;
         s.status[*entry.command] = *entry.status;
       }
       return true;
     }},
};

using NfcField = Field<Nfc>;
constexpr NfcField kNfcFields[] = {
    {"available", [](Context& c, const toml::node& n, const std::string& k, Nfc& s) { return c.Bool(n, k, s.available); }},
    {"version", [](Context& c, const toml::node& n, const std::string& k, Nfc& s) {
       const toml::array* parts = c.Array(n, k);
       if (parts == nullptr) return false;
       if (parts->size() != s.version.size()) return c.Fail(n.source(), k, "expected [major, minor, hotfix]");
       for (std::size_t i = 0; i < s.version.size(); ++i) {
         if (!c.Number((*parts)[i], Index(k, i), 0, 0xFF, s.version[i])) return false;
       }
       return true;
     }},
};

struct FileDraft {
  EngineFile file;
  bool has_path = false;
};

using FileField = Field<FileDraft>;
constexpr FileField kFileFields[] = {
    {"path", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) {
       // A request carries at most 63 characters and the terminator.
       if (!c.String(n, k, s.file.path, 63)) return false;
       s.has_path = true;
       return true;
     }},
    {"form", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) {
       std::string form;
       if (!c.String(n, k, form)) return false;
       if (form == "contents") {
         s.file.form = FileForm::kContents;
       } else if (form == "hashed") {
         s.file.form = FileForm::kHashed;
       } else {
         return c.Fail(n.source(), k, "expected contents or hashed");
       }
       return true;
     }},
    {"data", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) {
       if (!ReadHexText(c, n, k, s.file.data)) return false;
       if (s.file.data.size() > kMaxEngineFileBytes) return c.Fail(n.source(), k, "an engine file holds at most 65536 bytes");
       return true;
     }},
    {"result", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) { return c.Number(n, k, 0, 0xFF, s.file.result); }},
    {"group", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) { return c.Number(n, k, 0, 0xFF, s.file.group.emplace()); }},
    {"command", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) { return c.Number(n, k, 0, 0x7F, s.file.command.emplace()); }},
    {"response", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) { return c.Bool(n, k, s.file.response); }},
    {"stated_length", [](Context& c, const toml::node& n, const std::string& k, FileDraft& s) { return c.Number(n, k, 0, 0xFFFF, s.file.stated_length.emplace()); }},
};

struct ClientDraft {
  EngineClient client;
  bool has_guid = false;
};

using ClientField = Field<ClientDraft>;
constexpr ClientField kClientFields[] = {
    {"guid", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) {
       std::string text;
       if (!c.String(n, k, text)) return false;
       const std::optional<os::Guid> guid = ParseGuid(text);
       if (!guid) return c.Fail(n.source(), k, "expected a GUID, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
       s.client.guid = *guid;
       s.has_guid = true;
       return true;
     }},
    {"max_message_length", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) { return c.Dword(n, k, s.client.max_message_length); }},
    {"protocol_version", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) { return c.Number(n, k, 0, 0xFF, s.client.protocol_version); }},
    {"farlink", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) {
       return ReadFieldTable(c, n, k, kFarlinkFields, s.client.farlink.emplace());
     }},
    {"nfc", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) {
       return ReadFieldTable(c, n, k, kNfcFields, s.client.nfc.emplace());
     }},
    {"file", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       EngineFiles& store = s.client.files ? *s.client.files : s.client.files.emplace();
       for (std::size_t i = 0; i < list->size(); ++i) {
         const std::string key = Index(k, i);
         FileDraft file;
         if (!ReadFieldTable(c, (*list)[i], key, kFileFields, file)) return false;
         if (!file.has_path) return c.Fail((*list)[i].source(), key, "a file needs its 'path'");
         if (store.Find(file.file.path, file.file.form) != nullptr) {
           return c.Fail((*list)[i].source(), key, "the client already has this file in this form");
         }
         if (!c.Spend(1, kMaxEngineFiles, (*list)[i].source(), key, "engine files") ||
             !SpendAnswer(c, (*list)[i].source(), key, file.file.data.size())) {
           return false;
         }
         store.files.push_back(std::move(file.file));
       }
       return true;
     }},
    {"rule", [](Context& c, const toml::node& n, const std::string& k, ClientDraft& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         RuleDraft rule;
         if (!ReadFieldTable(c, (*list)[i], Index(k, i), kRuleFields, rule)) return false;
         Reply reply;
         reply.Raw(0, rule.reply);
         for (const ReplyFieldDraft& field : rule.fields) field.apply(reply, *field.offset);
         if (rule.length) reply.Size(*rule.length);
         if (!SpendAnswer(c, (*list)[i].source(), Index(k, i), reply.bytes().size())) return false;
         s.client.On(std::move(rule.prefix), reply.bytes());
       }
       return true;
     }},
};

constexpr struct {
  std::string_view name;
  IoFault fault;
} kIoFaults[] = {
    {"none", IoFault::kNone},
    {"fails_at_once", IoFault::kFailsAtOnce},
    {"completes_in_error", IoFault::kCompletesInError},
    {"nothing", IoFault::kNothing},
    {"short", IoFault::kShort},
    {"stalls", IoFault::kStalls},
};

bool ReadIoFault(Context& context, const toml::node& node, const std::string& key, IoFault& out) {
  std::string name;
  if (!context.String(node, key, name)) return false;
  for (const auto& row : kIoFaults) {
    if (row.name == name) {
      out = row.fault;
      return true;
    }
  }
  return context.Fail(node.source(), key,
                      "expected one of none, fails_at_once, completes_in_error, nothing, short, stalls");
}

// "fail", or the answer's bytes in hexadecimal ("" for none).
bool ReadScript(Context& context, const toml::node& node, const std::string& key, std::deque<ScriptedAnswer>& out) {
  const toml::array* list = context.Array(node, key);
  if (list == nullptr) return false;
  out.clear();
  for (std::size_t i = 0; i < list->size(); ++i) {
    const toml::node& entry = (*list)[i];
    ScriptedAnswer answer;
    if (const auto* text = entry.as_string(); text != nullptr && text->get() == "fail") {
      answer.fails = true;
    } else if (!ReadHexText(context, entry, Index(key, i), answer.bytes)) {
      return false;
    }
    if (!SpendAnswer(context, entry.source(), Index(key, i), answer.bytes.size())) return false;
    out.push_back(std::move(answer));
  }
  return true;
}

using EngineInterfaceField = Field<EngineInterface>;
constexpr EngineInterfaceField kEngineInterfaceFields[] = {
    {"path", [](Context& c, const toml::node& n, const std::string& k, EngineInterface& s) {
       if (!c.String(n, k, s.path)) return false;
       // Any other name would be a file: the interface could never be opened.
       if (!InDeviceNamespace(s.path)) return c.Fail(n.source(), k, "expected a device path, \\\\.\\NAME or \\\\?\\...");
       return true;
     }},
    {"detail_fails", [](Context& c, const toml::node& n, const std::string& k, EngineInterface& s) { return c.Bool(n, k, s.detail_fails); }},
};

using EngineField = Field<Engine>;
constexpr EngineField kEngineFields[] = {
    {"present", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Bool(n, k, s.present); }},
    {"interfaces", [](Context& c, const toml::node& n, const std::string& k, Engine& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       s.interfaces.clear();
       for (std::size_t i = 0; i < list->size(); ++i) {
         EngineInterface entry{kEngineInterfacePath, false};
         if (!ReadFieldTable(c, (*list)[i], Index(k, i), kEngineInterfaceFields, entry)) return false;
         s.interfaces.push_back(std::move(entry));
       }
       return true;
     }},
    {"open_fails", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Bool(n, k, s.open_fails); }},
    {"version", [](Context& c, const toml::node& n, const std::string& k, Engine& s) {
       const toml::array* parts = c.Array(n, k);
       if (parts == nullptr) return false;
       if (parts->size() != 4) return c.Fail(n.source(), k, "expected [major, minor, hotfix, build]");
       for (std::size_t i = 0; i < 4; ++i) {
         if (!c.Number((*parts)[i], Index(k, i), 0, 0xFFFF, s.version[i])) return false;
       }
       return true;
     }},
    {"version_length", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Number(n, k, 0, 8, s.version_length); }},
    {"version_fails", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Number(n, k, 0, kMaxEngineFailures, s.version_fails); }},
    {"connect_fails", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Number(n, k, 0, kMaxEngineFailures, s.connect_fails); }},
    {"version_script", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadScript(c, n, k, s.version_script); }},
    {"connect_script", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadScript(c, n, k, s.connect_script); }},
    {"pend", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Bool(n, k, s.pend); }},
    {"latency_us", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Dword(n, k, s.latency_us); }},
    {"control_fault", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadIoFault(c, n, k, s.control_fault); }},
    {"write_fault", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadIoFault(c, n, k, s.write_fault); }},
    {"read_fault", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return ReadIoFault(c, n, k, s.read_fault); }},
    {"control_count_overstated_by", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Dword(n, k, s.control_count_overstated_by); }},
    {"read_count_overstated_by", [](Context& c, const toml::node& n, const std::string& k, Engine& s) { return c.Dword(n, k, s.read_count_overstated_by); }},
    {"client", [](Context& c, const toml::node& n, const std::string& k, Engine& s) {
       const toml::array* list = c.Array(n, k);
       if (list == nullptr) return false;
       for (std::size_t i = 0; i < list->size(); ++i) {
         const std::string key = Index(k, i);
         ClientDraft client;
         if (!ReadFieldTable(c, (*list)[i], key, kClientFields, client)) return false;
         if (!client.has_guid) return c.Fail((*list)[i].source(), key, "a client needs its 'guid'");
         // A client named again is described anew.
         if (EngineClient* known = s.FindClient(client.client.guid)) {
           *known = std::move(client.client);
         } else {
           s.clients.push_back(std::move(client.client));
         }
       }
       return true;
     }},
};

using EngineSection = PartSection<Engine, [](auto& m) -> auto& { return m.engine(); }, ReadPart<Engine, kEngineFields>>;

}  // namespace

extern constinit const SectionKind kEngineSection = SectionOf<EngineSection>(
    "engine", false,
    "no driver (`present` false)");

}  // namespace sim::description
