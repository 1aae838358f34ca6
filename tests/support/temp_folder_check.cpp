// Every test process works in a temporary folder of its own and must leave
// it empty: a machine removes what it made, and nothing else.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class TemporaryFolderCheck : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* parent = std::getenv("TMPDIR");
    std::string pattern = std::string(parent != nullptr && *parent != '\0' ? parent : "/tmp") + "/quilmet-tests-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make the tests' temporary folder";
    folder_ = pattern;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }

  void TearDown() override {
    std::error_code error;
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) left += " " + entry.path().filename().string();
    EXPECT_EQ(left, "") << "left in the temporary folder";
    std::filesystem::remove_all(folder_, error);
  }

 private:
  std::filesystem::path folder_;
};

[[maybe_unused]] ::testing::Environment* const kCheck = ::testing::AddGlobalTestEnvironment(new TemporaryFolderCheck);

}  // namespace
