// The simulated machine behind the platform seam: registry, clock, files and
// libraries as the code sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/devices.h"
#include "os/files.h"
#include "os/library.h"
#include "os/registry.h"
#include "os/system.h"
#include "sim/machine.h"

namespace {

TEST(Registry, OpensQueriesAndEnumeratesWithoutRegardToCase) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.registry().SetString("HKLM\\SOFTWARE\\Arvane\\Tools", "Name", "quilmet");
  machine.registry().SetDword("HKLM\\SOFTWARE\\Arvane\\Drivers", "Start", 3);

  os::HKEY key = nullptr;
  ASSERT_EQ(os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, "software\\arvane", 0, os::KEY_READ, &key), 0);
  char name[16];
  os::DWORD size = sizeof(name);
  ASSERT_EQ(os::RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "Drivers");
  EXPECT_EQ(size, 7u);
  size = 3;
  EXPECT_EQ(os::RegEnumKeyExA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), os::ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  size = sizeof(name);
  EXPECT_EQ(os::RegEnumKeyExA(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), os::ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(os::RegCloseKey(key), 0);

  ASSERT_EQ(os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arvane\\Tools", 0, os::KEY_READ, &key), 0);
  os::DWORD type = 0;
  char value[4];
  size = sizeof(value);
  EXPECT_EQ(os::RegQueryValueExA(key, "NAME", nullptr, &type, reinterpret_cast<os::BYTE*>(value), &size),
            os::ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, os::REG_SZ);
  EXPECT_EQ(os::RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), os::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(os::RegCloseKey(key), 0);
  EXPECT_EQ(machine.registry().open_keys, 0);
  EXPECT_EQ(os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, "SOFTWARE\\Nowhere", 0, os::KEY_READ, &key),
            os::ERROR_FILE_NOT_FOUND);
}

TEST(Clock, WaitsAreVirtual) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  for (int i = 0; i < 3; ++i) os::Sleep(2000);
  EXPECT_EQ(os::GetTickCount(), 6000u);
  os::LONGLONG count = 0;
  os::LONGLONG frequency = 0;
  ASSERT_TRUE(os::QueryPerformanceCounter(&count));
  ASSERT_TRUE(os::QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(count / frequency, 6);
}

TEST(Files, MachineFoldersAreTheSandboxAndOtherNamesTheHosts) {
  sim::Machine machine;
  EXPECT_FALSE(machine.files.HasSandbox());
  struct Case {
    const char* name;
    bool in_sandbox;
    const char* path;  // under the sandbox, under the current directory, or absolute
  };
  const Case cases[] = {
      {"error.log", false, "error.log"},
      {"logs/v.log", false, "logs/v.log"},
      {"C:\\x.log", false, "C:\\x.log"},  // the host reads it as one name
      {"C:\\WindowsOld\\x", false, "C:\\WindowsOld\\x"},
      {"/var/x.log", false, "/var/x.log"},
      {"C:\\Windows\\System32\\drivers\\x.sys", true, "C/Windows/System32/drivers/x.sys"},
      {"c:/windows/SysWOW64/x.sys", true, "C/windows/SysWOW64/x.sys"},
  };
  for (const Case& c : cases) {
    const auto expected = c.in_sandbox ? machine.files.Sandbox() / c.path : machine.files.cwd / c.path;
    EXPECT_EQ(machine.files.Resolve(c.name), expected) << c.name;
  }
  // Made on first need, with a name of its own, and gone with the machine.
  const auto sandbox = machine.files.Sandbox();
  EXPECT_TRUE(std::filesystem::is_directory(sandbox / "C/Windows/System32/drivers"));
  sim::Machine other;
  EXPECT_NE(other.files.Sandbox().filename(), sandbox.filename());
  other.files.RemoveSandbox();
  EXPECT_FALSE(other.files.HasSandbox());
}

TEST(Files, ASandboxThatCannotBeMadeEndsTheRunClearly) {
  sim::Machine machine;
  machine.files.sandbox_parent = machine.files.cwd / "missing";
  EXPECT_EXIT(machine.files.Sandbox(), ::testing::ExitedWithCode(1), "cannot create the machine's folder in");
}

TEST(Files, CreationFollowsNoLinkMakesNoFolderAndAdmitsOneWriter) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  const auto outside = machine.files.cwd / "outside.txt";
  { std::ofstream(outside) << "untouched"; }
  std::filesystem::create_symlink(outside, machine.files.cwd / "link.log");
  std::filesystem::create_directory(machine.files.cwd / "folder");
  std::filesystem::create_symlink(machine.files.cwd, machine.files.Sandbox() / "C/Windows/System32/up");
  struct Case {
    const char* name;
    os::DWORD error;
  };
  const Case refused[] = {
      {"link.log", os::ERROR_ACCESS_DENIED},
      {"folder", os::ERROR_ACCESS_DENIED},
      {"nodir/x.log", os::ERROR_FILE_NOT_FOUND},
      {"C:\\Windows\\System32\\up\\outside.txt", os::ERROR_ACCESS_DENIED},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(os::fopen(c.name, "w"), nullptr) << c.name;
    EXPECT_EQ(os::GetLastError(), c.error) << c.name;
  }
  const os::Handle through_link = os::CreateFileA("C:\\Windows\\System32\\up\\outside.txt", os::GENERIC_WRITE, 0,
                                                  nullptr, os::CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(through_link, os::INVALID_HANDLE_VALUE);
  EXPECT_FALSE(std::filesystem::exists(machine.files.cwd / "nodir"));
  EXPECT_EQ(std::filesystem::file_size(outside), 9u);

  os::File* first = os::fopen("one.log", "w");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(os::fwrite("kept", 1, 4, first), 4u);
  EXPECT_EQ(os::fopen("./one.log", "w"), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_SHARING_VIOLATION);
  EXPECT_EQ(std::filesystem::file_size(machine.files.cwd / "one.log"), 4u) << "refused before truncating";
  os::fclose(first);
  os::File* again = os::fopen("one.log", "w");
  ASSERT_NE(again, nullptr);
  os::fclose(again);
  EXPECT_TRUE(machine.files.writers.empty());
  EXPECT_EQ(machine.files.open_streams, 0);
}

TEST(Files, StreamAndHandleCallsMeetTheSameFaults) {
  struct Case {
    const char* name;
    void (*set)(sim::FileSystem&);
    os::DWORD error;
  };
  const Case cases[] = {
      {"write protected", [](sim::FileSystem& f) { f.write_protected = true; }, os::ERROR_WRITE_PROTECT},
      {"create fails", [](sim::FileSystem& f) { f.create_fails = true; }, os::ERROR_ACCESS_DENIED},
      {"create fails for", [](sim::FileSystem& f) { f.create_fails_for.insert("x.bin"); }, os::ERROR_ACCESS_DENIED},
      {"in use", [](sim::FileSystem& f) { f.in_use_for.insert("x.bin"); }, os::ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    c.set(machine.files);
    EXPECT_EQ(os::fopen("x.bin", "wb"), nullptr) << c.name;
    EXPECT_EQ(os::GetLastError(), c.error) << c.name;
    EXPECT_EQ(os::CreateFileA("x.bin", os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS, 0, nullptr),
              os::INVALID_HANDLE_VALUE)
        << c.name;
    EXPECT_EQ(os::GetLastError(), c.error) << c.name;
  }
  // One write limit for both kinds of call.
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  machine.files.write_limit = 5;
  os::File* stream = os::fopen("a.bin", "wb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(os::fwrite("abc", 1, 3, stream), 3u);
  os::fclose(stream);
  const os::Handle file = os::CreateFileA("b.bin", os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, os::INVALID_HANDLE_VALUE);
  os::DWORD written = 0;
  EXPECT_EQ(os::WriteFile(file, "defg", 4, &written, nullptr), os::FALSE);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(os::GetLastError(), os::ERROR_HANDLE_DISK_FULL);
  EXPECT_TRUE(os::CloseHandle(file));
}

// A program may keep a log open to its exit, which a test never reaches: the
// machine closes the stream when it goes (its descriptor is free again, the
// lowest one, which the next open takes) and nothing is left allocated.
TEST(Files, AStreamLeftOpenIsClosedWithTheMachine) {
  const auto lowest_free_descriptor = [] {
    const int descriptor = ::open("/dev/null", O_RDONLY);
    if (descriptor >= 0) ::close(descriptor);
    return descriptor;
  };
  const int before = lowest_free_descriptor();
  ASSERT_GE(before, 0);
  {
    sim::Machine machine;
    sim::ScopedMachine use(machine);
    os::File* stream = os::fopen("left-open.log", "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(os::fwrite("kept", 1, 4, stream), 4u);
  }
  EXPECT_EQ(lowest_free_descriptor(), before);
}

TEST(Files, CurrentDirectoryAndMachineFoldersAreApart) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);

  os::File* file = os::fopen("C:\\Windows\\System32\\drivers\\x.sys", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(os::fwrite("abc", 1, 3, file), 3u);
  EXPECT_EQ(os::fclose(file), 0);
  EXPECT_TRUE(std::filesystem::exists(machine.files.Sandbox() / "C/Windows/System32/drivers/x.sys"));

  machine.files.write_protected = true;
  EXPECT_EQ(os::fopen("new.txt", "w"), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_WRITE_PROTECT);
  machine.files.write_protected = false;
  machine.files.free_bytes = 2;
  file = os::fopen("new.txt", "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(os::fwrite("abc", 1, 3, file), 2u);  // the disk fills up
  os::fclose(file);
  os::ULargeInteger free_bytes{}, total{}, total_free{};
  ASSERT_TRUE(os::GetDiskFreeSpaceExA(nullptr, &free_bytes, &total, &total_free));
  EXPECT_EQ(total_free.QuadPart, 0u);
  EXPECT_EQ(machine.files.open_streams, 0);

  char cwd[512];
  ASSERT_GT(os::GetCurrentDirectoryA(sizeof(cwd), cwd), 0u);
  EXPECT_EQ(std::string(cwd), machine.files.cwd.string());
}

TEST(Libraries, ServeOnlyWhatTheMachineHas) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  os::HMODULE module = os::LoadLibraryA("tactorlib.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(os::GetProcAddress(module, "TactorExecInfoCmd"), nullptr);
  EXPECT_EQ(os::GetProcAddress(module, "TactorSomethingElse"), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(os::FreeLibrary(module));
  EXPECT_EQ(machine.libraries.loaded, 0);

  machine.tactor().present = false;
  EXPECT_EQ(os::LoadLibraryA("TactorLib.dll"), nullptr);
  EXPECT_EQ(os::LoadLibraryA("Unknown.dll"), nullptr);
  EXPECT_EQ(os::GetLastError(), os::ERROR_MOD_NOT_FOUND);
}

}  // namespace
