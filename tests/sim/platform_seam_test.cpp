// The simulated machine behind the platform seam: registry, clock, files and
// libraries as the code sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

TEST(Files, CurrentDirectoryAndMachineFoldersAreApart) {
  sim::Machine machine;
  sim::ScopedMachine use(machine);
  EXPECT_EQ(machine.files.Resolve("error.log"), machine.files.cwd / "error.log");
  EXPECT_EQ(machine.files.Resolve("C:\\Windows\\System32\\drivers\\x.sys"),
            machine.files.Sandbox() / "C/Windows/System32/drivers/x.sys");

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
