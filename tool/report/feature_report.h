// The report framework over the feature table: availability, the display
// styles, the walk of the report, the sub-rows and the two -FEAT lookups.
#pragma once

#include <cstdint>

#include "report/feature_table.h"

// Every getter writes its value here.
extern char FeatureValueBuffer[kValueBufferSize];

constexpr int kErrFeatureNotFound = 89;
constexpr int kErrFeatureNotAvailable = 90;
constexpr int kErrFeatureValueDiffers = 91;
constexpr int kErrFeatureRetrieve = 110;
constexpr int kErrFeatureUnexpected = 113;

// 0 with `available` set to 1 or 0; 112 when the row's masks contradict
// each other. The capability words must have been built.
[[nodiscard]] int IsFeatureAvailable(FeatureRow row, std::uint32_t* available);
// Prints the row when it is available: 0; 110 when its getter failed (the
// row shows "Unknown"); 113 when availability could not be decided.
[[nodiscard]] int ShowFeatureRow(FeatureRow row);
// Every row in order; the result of the last row.
[[nodiscard]] int ShowAllFeatures();
void PrintFeatureRow(const FeatureRow& row, const char* value);
// The parent's available children, after a blank line: 0, 110 or 113.
[[nodiscard]] int ShowSubFeatures(std::uint32_t parent_name_index);
// -FEAT: 0, 89 (no such row, nothing printed), 90, 110 or 113.
[[nodiscard]] int ShowFeature();
// -FEAT with -VALUE: 0, 89 (nothing printed), 90, 91, 110 or 113.
[[nodiscard]] int CompareFeature();
