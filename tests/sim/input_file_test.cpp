// Files a description names may be anything: only regular files within the
// bound are read, and nothing waits on a FIFO or a device.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "sim/core/input_file.h"
#include "sim/machine.h"

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(InputFile, ReadsOnlyRegularFilesWithinTheBound) {
  sim::Machine machine;  // its folder goes with it
  const std::filesystem::path folder = machine.files.cwd;
  WriteText(folder / "ten.txt", "0123456789");
  WriteText(folder / "empty.txt", "");
  std::filesystem::create_directory(folder / "sub");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder / "ten.txt", folder / "link.txt");

  const struct {
    std::filesystem::path path;
    std::size_t max_bytes;
    std::string problem;
    std::string text;
  } cases[] = {
      {folder / "ten.txt", 10, "", "0123456789"},
      {folder / "empty.txt", 10, "", ""},
      {folder / "link.txt", 10, "", "0123456789"},
      {folder / "ten.txt", 9, "is larger than 9 bytes", ""},
      {folder / "sub", 10, "is a folder", ""},
      {folder / "fifo", 10, "is not a regular file", ""},  // and no wait for a writer
      {"/dev/zero", 10, "is not a regular file", ""},
      {"/dev/null", 10, "is not a regular file", ""},
      {folder / "missing.txt", 10, "cannot be read", ""},
      {"", 10, "cannot be read", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string text = "left over";
    EXPECT_EQ(sim::ReadInputFile(c.path, c.max_bytes, text), c.problem);
    EXPECT_EQ(text, c.text);
  }
}

// Both keys that name files refuse what is not a readable regular file, and
// say which key and file.
TEST(InputFile, DescriptionKeysNameTheFileAndTheProblem) {
  sim::Machine machine;
  const std::filesystem::path folder = machine.files.cwd;
  const std::string source = (folder / "m.toml").string();
  std::filesystem::create_directory(folder / "sub");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

  const struct {
    const char* name;
    std::string problem;
  } files[] = {
      {"sub", (folder / "sub").string() + ": is a folder"},
      {"fifo", (folder / "fifo").string() + ": is not a regular file"},
      {"/dev/zero", "/dev/zero: is not a regular file"},
      {"", "names no file"},
  };
  const struct {
    const char* section;
    const char* key;
    int line;  // where the error points
  } keys[] = {
      {"[smbios]\nfile", "smbios.file", 2},
      {"[[pci]]\nlspci", "pci[0].lspci", 1},
  };
  for (const auto& key : keys) {
    for (const auto& file : files) {
      SCOPED_TRACE(std::string(key.key) + " = " + file.name);
      const std::string description = std::string(key.section) + " = \"" + file.name + "\"\n";
      EXPECT_EQ(machine.LoadDescription(description, source),
                source + ":" + std::to_string(key.line) + ": key '" + key.key + "': " + file.problem);
    }
  }
}

}  // namespace
