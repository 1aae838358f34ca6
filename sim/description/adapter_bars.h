// The keys of an adapter kind that say which of a network controller's
// windows software finds: `memory` (memory BAR 0, its registers), `io` (the
// I/O BAR's address/data port pair), `msix` (the MSI-X table's BAR) and
// `csr_window` (the configuration-space window on the registers works),
// each a boolean, true when left out. A kind with them puts these fields in
// its table, so every kind reads them alike.
#pragma once

#include <string>

#include "sim/description/description.h"

namespace sim::description {

template <class Draft, bool Draft::*kOn>
inline constexpr Field<Draft> kMemoryBarField = {
    "memory", [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return c.Bool(n, k, s.*kOn); }};
template <class Draft, bool Draft::*kOn>
inline constexpr Field<Draft> kIoBarField = {
    "io", [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return c.Bool(n, k, s.*kOn); }};
template <class Draft, bool Draft::*kOn>
inline constexpr Field<Draft> kMsixBarField = {
    "msix", [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return c.Bool(n, k, s.*kOn); }};
template <class Draft, bool Draft::*kOn>
inline constexpr Field<Draft> kCsrWindowField = {
    "csr_window", [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return c.Bool(n, k, s.*kOn); }};

}  // namespace sim::description
