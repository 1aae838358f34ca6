// The simulated process behind the seam: environment, affinity, ids, the
// debugger's output, the command processor, and tokens, SIDs, privileges and
// shut-down as the security calls see them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "os/security.h"
#include "os/system.h"
#include "os/threads.h"
#include "sim/core/limits.h"
#include "sim/machine.h"

namespace {

TEST(Process, EnvironmentNamesIgnoreCaseAndSizesFollowTheSystem) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  ASSERT_EQ(machine.LoadDescription("[os]\nenvironment = { JX_DEBUG_LOG = \"0x00004000\", Empty = \"\" }\n", "t.toml"), "");
  char text[16] = {};
  EXPECT_EQ(os::GetEnvironmentVariableA("jx_debug_log", text, sizeof(text)), 10u);
  EXPECT_STREQ(text, "0x00004000");
  EXPECT_EQ(os::GetEnvironmentVariableA("JX_DEBUG_LOG", text, 10), 11u) << "too small: the size it needs";
  EXPECT_EQ(os::GetEnvironmentVariableA("JX_DEBUG_LOG", nullptr, 0), 11u);
  os::SetLastError(99);
  EXPECT_EQ(os::GetEnvironmentVariableA("EMPTY", text, sizeof(text)), 0u);
  EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(os::GetEnvironmentVariableA("MISSING", text, sizeof(text)), 0u);
  EXPECT_EQ(os::GetLastError(), os::ERROR_ENVVAR_NOT_FOUND);

  // A later description replaces a variable whatever the case of its name.
  ASSERT_EQ(machine.LoadDescription("[os]\nenvironment = { jx_debug_log = \"0x1\" }\naffinity_mask = 0x0F\n", "u.toml"), "");
  EXPECT_EQ(machine.os_identity().environment.size(), 2u);
  EXPECT_EQ(os::GetEnvironmentVariableA("JX_DEBUG_LOG", text, sizeof(text)), 3u);
  EXPECT_EQ(machine.os_identity().affinity_mask, 0x0Fu);
}

TEST(Process, EnvironmentAndAffinityKeysAreChecked) {
  const struct {
    std::string toml;
    std::string error;
  } kCases[] = {
      {"[os]\nenvironment = \"A=1\"\n", "t.toml:2: key 'os.environment': expected a table"},
      {"[os]\nenvironment = { A = 1 }\n", "t.toml:2: key 'os.environment.A': expected a string"},
      {"[os]\nenvironment = { Path = \"a\", PATH = \"b\" }\n",
       "t.toml:2: key 'os.environment.Path': the variable is named twice (case does not count)"},
      {"[os]\nenvironment = { \"A=B\" = \"c\" }\n",
       "t.toml:2: key 'os.environment.'A=B'': a variable's name is 1 to 32767 characters without '=' or NUL"},
      {"[os]\nenvironment = { \"\" = \"c\" }\n",
       "t.toml:2: key 'os.environment.''': a variable's name is 1 to 32767 characters without '=' or NUL"},
      {"[os]\nenvironment = { A = \"x\\u0000y\" }\n", "t.toml:2: key 'os.environment.A': a value holds no NUL character"},
      {"[os]\nenvironment = { A = \"" + std::string(sim::kMaxEnvironmentText + 1, 'x') + "\" }\n",
       "t.toml:2: key 'os.environment.A': text of 32768 bytes is longer than 32767"},
      {"[os]\naffinity_mask = 0\n", "t.toml:2: key 'os.affinity_mask': 0 is out of range 1..4294967295"},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    EXPECT_EQ(machine.LoadDescription(c.toml, "t.toml"), c.error) << c.toml.substr(0, 60);
    EXPECT_TRUE(machine.os_identity().environment.empty());
  }

  std::string many = "[os.environment]\n";
  for (std::size_t i = 0; i <= sim::kMaxEnvironmentVariables; ++i) many += "V" + std::to_string(i) + " = \"\"\n";
  sim::Machine machine;
  const std::string error = machine.LoadDescription(many, "t.toml");
  EXPECT_NE(error.find("environment variables"), std::string::npos) << error;
  EXPECT_TRUE(machine.os_identity().environment.empty());
}

TEST(Process, IdsAffinityDebuggerAndCommands) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  EXPECT_EQ(os::GetCurrentProcessId(), machine.os_identity().process_id);

  os::DWORD_PTR process_mask = 0;
  os::DWORD_PTR system_mask = 0;
  ASSERT_TRUE(os::GetProcessAffinityMask(os::GetCurrentProcess(), &process_mask, &system_mask));
  EXPECT_EQ(system_mask, 1u) << "one processor unless described";
  machine.os_identity().affinity_query_fails = true;
  EXPECT_FALSE(os::GetProcessAffinityMask(os::GetCurrentProcess(), &process_mask, &system_mask));
  EXPECT_FALSE(os::GetProcessAffinityMask(os::GetCurrentProcess(), nullptr, &system_mask));

  // Each thread has its own id; the debugger keeps texts from all, in order.
  const os::DWORD main_id = os::GetCurrentThreadId();
  static os::DWORD other_id = 0;
  const os::Handle thread = os::CreateThread(
      nullptr, 0,
      +[](void*) -> os::DWORD {
        other_id = os::GetCurrentThreadId();
        os::OutputDebugStringA("from the thread");
        return 0;
      },
      nullptr, 0, nullptr);
  os::OutputDebugStringA("first");
  os::WaitForSingleObject(thread, os::INFINITE);
  os::CloseHandle(thread);
  os::OutputDebugStringA(nullptr);
  EXPECT_NE(other_id, main_id);
  EXPECT_EQ(machine.process.debugger_output, (std::vector<std::string>{"first", "from the thread", ""}));
  machine.process.debugger_bound = machine.process.debugger_bytes + 3;
  os::OutputDebugStringA("four");
  os::OutputDebugStringA("abc");
  EXPECT_EQ(machine.process.debugger_output.back(), "abc");
  EXPECT_EQ(machine.process.debugger_dropped, 1u);

  EXPECT_NE(os::system(nullptr), 0);
  machine.process.command_result = 7;
  EXPECT_EQ(os::system("cls"), 7);
  machine.process.command_processor = false;
  EXPECT_EQ(os::system(nullptr), 0);
  EXPECT_EQ(os::system("dir"), -1);
  EXPECT_EQ(machine.process.commands, std::vector<std::string>{"cls"});
}

// The built-in Administrators SID, S-1-5-32-544.
os::Sid* Administrators() {
  os::Sid* sid = nullptr;
  EXPECT_TRUE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, os::SECURITY_BUILTIN_DOMAIN_RID,
                                           os::DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid));
  return sid;
}

TEST(Security, SidsAreCountedHeapBlocks) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  os::Sid* a = Administrators();
  os::Sid* b = Administrators();
  os::Sid* users = nullptr;
  ASSERT_TRUE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, 32, 545, 0, 0, 0, 0, 0, 0, &users));
  EXPECT_EQ(machine.allocations.live.size(), 3u);
  EXPECT_TRUE(os::EqualSid(a, b));
  EXPECT_FALSE(os::EqualSid(a, users));
  EXPECT_FALSE(os::EqualSid(a, nullptr));
  EXPECT_EQ(os::FreeSid(a), nullptr);
  EXPECT_EQ(os::FreeSid(a), a) << "freed already";
  EXPECT_EQ(os::FreeSid(b), nullptr);
  EXPECT_EQ(os::FreeSid(users), nullptr);
  EXPECT_TRUE(machine.allocations.live.empty());

  os::Sid* none = nullptr;
  EXPECT_FALSE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 9, 0, 0, 0, 0, 0, 0, 0, 0, &none));
  machine.security.sid_allocation_fails = true;
  EXPECT_FALSE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, 32, 544, 0, 0, 0, 0, 0, 0, &none));
  EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_ENOUGH_MEMORY);
  machine.security.sid_allocation_fails = false;
  machine.allocations.fail_nth = 1;
  EXPECT_FALSE(os::AllocateAndInitializeSid(&os::SECURITY_NT_AUTHORITY, 2, 32, 544, 0, 0, 0, 0, 0, 0, &none));
  EXPECT_TRUE(machine.security.live_sids.empty());
}

// Membership: an enabled group of the thread's token, else the process's.
TEST(Security, MembershipAndTheTokensGroups) {
  const struct {
    const char* name;
    bool administrator;
    std::optional<std::vector<sim::TokenGroup>> thread;
    bool member;
  } kCases[] = {
      {"an administrator", true, std::nullopt, true},
      {"a user: Administrators for deny only", false, std::nullopt, false},
      {"impersonating an administrator", false, std::vector<sim::TokenGroup>{{"S-1-5-32-544", 0x7}}, true},
      {"impersonating a user", true, std::vector<sim::TokenGroup>{{"S-1-1-0", 0x7}}, false},
  };
  for (const auto& c : kCases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    machine.os_identity().administrator = c.administrator;
    machine.security.thread_groups = c.thread;
    os::Sid* admins = Administrators();
    os::BOOL member = 2;
    EXPECT_TRUE(os::CheckTokenMembership(nullptr, admins, &member)) << c.name;
    EXPECT_EQ(member, c.member ? os::TRUE : os::FALSE) << c.name;

    // The same through the token's groups.
    os::Handle token = nullptr;
    const bool thread = os::OpenThreadToken(os::GetCurrentThread(), os::TOKEN_QUERY, os::TRUE, &token);
    EXPECT_EQ(thread, c.thread.has_value()) << c.name;
    if (!thread) {
      EXPECT_EQ(os::GetLastError(), os::ERROR_NO_TOKEN) << c.name;
      ASSERT_TRUE(os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_QUERY, &token)) << c.name;
    }
    os::DWORD needed = 0;
    EXPECT_FALSE(os::GetTokenInformation(token, os::TokenGroupsClass, nullptr, 0, &needed)) << c.name;
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER) << c.name;
    std::vector<std::uint8_t> buffer(needed);
    ASSERT_TRUE(os::GetTokenInformation(token, os::TokenGroupsClass, buffer.data(), needed, &needed)) << c.name;
    os::DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof(count));
    bool enabled_admin = false;
    for (os::DWORD i = 0; i < count; ++i) {
      os::SidAndAttributes group;
      std::memcpy(&group, buffer.data() + offsetof(os::TokenGroups, Groups) + i * sizeof(group), sizeof(group));
      const auto* sid = reinterpret_cast<const std::uint8_t*>(group.sid);
      ASSERT_TRUE(sid >= buffer.data() && sid + 8 <= buffer.data() + buffer.size()) << c.name << ": inside the buffer";
      if (os::EqualSid(group.sid, admins) && (group.Attributes & 0x14) == 0x4) enabled_admin = true;
    }
    EXPECT_EQ(enabled_admin, c.member) << c.name;
    EXPECT_TRUE(os::CloseHandle(token));
    os::FreeSid(admins);
    EXPECT_TRUE(machine.handles.open.empty()) << c.name;
    EXPECT_TRUE(machine.allocations.live.empty()) << c.name;
  }
}

TEST(Security, TokenFaultsAndAccessRights) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  os::Handle token = nullptr;
  machine.security.thread_groups = std::vector<sim::TokenGroup>{};
  machine.security.thread_token_open_fails = true;
  EXPECT_FALSE(os::OpenThreadToken(os::GetCurrentThread(), os::TOKEN_QUERY, os::TRUE, &token));
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  machine.security.process_token_open_fails = true;
  EXPECT_FALSE(os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_QUERY, &token));
  machine.security.process_token_open_fails = false;

  // A token opened without query rights is not read; group queries can fail.
  ASSERT_TRUE(os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_ADJUST_PRIVILEGES, &token));
  os::DWORD needed = 0;
  EXPECT_FALSE(os::GetTokenInformation(token, os::TokenGroupsClass, nullptr, 0, &needed));
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  os::CloseHandle(token);
  ASSERT_TRUE(os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_QUERY, &token));
  machine.security.group_query_fails = true;
  EXPECT_FALSE(os::GetTokenInformation(token, os::TokenGroupsClass, nullptr, 0, &needed));
  EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED);
  // ... and it cannot adjust privileges.
  os::TokenPrivileges privileges{1, {{{19, 0}, os::SE_PRIVILEGE_ENABLED}}};
  EXPECT_FALSE(os::AdjustTokenPrivileges(token, os::FALSE, &privileges, 0, nullptr, nullptr));
  os::CloseHandle(token);
  EXPECT_TRUE(machine.handles.open.empty());
}

// Shut-down needs the privilege enabled in the token in force.
TEST(Security, ShutDownNeedsTheEnabledPrivilege) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  os::Luid luid{};
  EXPECT_FALSE(os::LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  ASSERT_TRUE(os::LookupPrivilegeValueA(nullptr, "seshutdownprivilege", &luid));
  EXPECT_FALSE(os::ExitWindowsEx(os::EWX_REBOOT, 0));
  EXPECT_EQ(os::GetLastError(), 1314u) << "privilege not held";

  os::Handle token = nullptr;
  ASSERT_TRUE(os::OpenProcessToken(os::GetCurrentProcess(), os::TOKEN_ADJUST_PRIVILEGES, &token));
  os::TokenPrivileges privileges{1, {{luid, os::SE_PRIVILEGE_ENABLED}}};
  ASSERT_TRUE(os::AdjustTokenPrivileges(token, os::FALSE, &privileges, 0, nullptr, nullptr));
  EXPECT_TRUE(os::ExitWindowsEx(os::EWX_REBOOT, 0x12));
  // An impersonating thread's own token is the one in force.
  machine.security.thread_groups = std::vector<sim::TokenGroup>{};
  EXPECT_FALSE(os::ExitWindowsEx(os::EWX_REBOOT, 0));
  machine.security.thread_groups.reset();
  ASSERT_TRUE(os::AdjustTokenPrivileges(token, os::TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_FALSE(os::ExitWindowsEx(0, 0));
  os::CloseHandle(token);

  ASSERT_EQ(machine.security.reboots.size(), 4u);
  EXPECT_FALSE(machine.security.reboots[0].accepted);
  EXPECT_TRUE(machine.security.reboots[1].accepted);
  EXPECT_EQ(machine.security.reboots[1].reason, 0x12u);
  EXPECT_FALSE(machine.security.reboots[2].accepted);
  EXPECT_FALSE(machine.security.reboots[3].accepted);
  ASSERT_EQ(machine.security.adjustments.size(), 1u);
  EXPECT_EQ(machine.security.adjustments[0].privilege, "SeShutdownPrivilege");
  EXPECT_TRUE(machine.security.process_privileges.empty()) << "disabled all";
}

}  // namespace
