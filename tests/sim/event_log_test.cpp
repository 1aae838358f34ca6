// The ordered log every model keeps: entries in the order they came, the
// switch that stops it growing, and reading it like the entries it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/core/event_log.h"

namespace {

struct Entry {
  int at;
  std::string what;
  bool operator==(const Entry&) const = default;
};

TEST(EventLog, KeepsEntriesInOrderUntilSwitchedOff) {
  sim::EventLog<Entry> log;
  EXPECT_TRUE(log.empty());
  log.push_back({1, "read"});
  log.emplace_back(Entry{2, "write"});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].what, "read");
  EXPECT_EQ(log.back().at, 2);
  EXPECT_EQ(log, (std::vector<Entry>{{1, "read"}, {2, "write"}}));

  log.logging = false;
  log.push_back({3, "dropped"});
  log.emplace_back(Entry{4, "dropped"});
  EXPECT_EQ(log, (std::vector<Entry>{{1, "read"}, {2, "write"}})) << "what was there stays";

  log.logging = true;
  log.push_back({5, "kept"});
  std::vector<int> order;
  for (const Entry& entry : log) order.push_back(entry.at);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 5}));
  const std::vector<Entry>& entries = log;
  EXPECT_EQ(entries.size(), 3u);

  log.clear();
  EXPECT_TRUE(log.empty());
}

}  // namespace
