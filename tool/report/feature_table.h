// The feature table: one row per report line, with the capability bits it
// needs, its value getter and how it is shown.
#pragma once

#include <cstdint>

#include "report/feature_getters.h"

// Compares an expected text with a value; no row has one.
using FeatureComparator = int (*)(const char* expected, const char* value);

struct FeatureRow {
  std::uint32_t name_index;  // into FeatureNames
  FeatureGetter getter;      // none for headings and blank lines
  FeatureComparator comparator;
  std::uint32_t a_clear;  // bits of capability word A that must be clear
  std::uint32_t b_clear;
  std::uint32_t a_set;  // bits that must be set
  std::uint32_t b_set;
  std::uint32_t alt_a_set;  // tried when the must-be-set pair fails
  std::uint32_t alt_b_set;
  std::uint32_t queryable;  // -FEAT and -VALUE may ask for it
  std::uint32_t style;
};
static_assert(sizeof(FeatureRow) == 44, "eleven 32-bit fields");

// Display styles.
constexpr std::uint32_t kStylePlain = 0;
constexpr std::uint32_t kStyleHeading = 1;
constexpr std::uint32_t kStyleColumnHeading = 2;  // the name stands over the value columns
constexpr std::uint32_t kStyleCapability = 3;     // indented; absent ones only with -VERBOSE
constexpr std::uint32_t kStyleFuse = 4;           // opens a line that the next row's value ends
constexpr std::uint32_t kStyleEngine = 5;
constexpr std::uint32_t kStyleSensorHub = 6;  // never printed
constexpr std::uint32_t kStyleHidden = 8;

constexpr int kFeatureNameCount = 123;
constexpr int kFeatureRowCount = 125;
constexpr int kSubFeaturePairCount = 13;

extern const char* const FeatureNames[kFeatureNameCount];
extern const FeatureRow FeatureTable[kFeatureRowCount];

struct SubFeaturePair {
  std::uint32_t parent;  // name indexes
  std::uint32_t child;
};
extern const SubFeaturePair SubFeaturePairs[kSubFeaturePairCount];

// Whether the sensor hub may be used: the commands test this row's
// availability; it is not in the table.
extern const FeatureRow SensorHubRow;
// The one row that shows only with -DRAVIK.
extern const std::uint32_t kDravikNameIndex;

const char* FeatureNameOf(const FeatureRow& row);
// The first row whose name is `name` but for case; null when none is.
const FeatureRow* FindFeatureRow(const char* name);
// The row with this name index; null when no row has it.
const FeatureRow* FindFeatureRowByIndex(std::uint32_t name_index);
