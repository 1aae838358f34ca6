// The library's own side of the configuration records: what a module's
// release reaches besides the generic release. Not for callers of the
// library.
#pragma once

struct HwlAdapter;

// Frees the IPsec SA table alone, for a module's own release; true when
// there was one. The generic release then finds none to free.
bool _HwlFreeIpsecSaTable(HwlAdapter* handle);
