// Helpers that several files of the function library use: argument reading, the `=` matching of
// the scan functions and deep copies of arrays and hashes. They live in arrays.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "../runtime.h"

namespace tarvel::rtl {

// A numeric argument as an integer, truncated toward zero; `dflt` for a non-numeric one. NaN is 0
// and values beyond 64 bits are pinned to the nearest end.
int64_t integerArg(const Value& v, int64_t dflt);

// The zero-based half-open range [first, last) that [nStart], [nCount] select in `size` items.
std::pair<size_t, size_t> rangeArgs(size_t size, const Value& start, const Value& count);

// Does `item` match what a scan looks for (`=` of the run time, or `==` when `exact`)?
bool scanMatches(const Value& item, const Value& wanted, bool exact);

// A block's answer as a yes: only a logical .T. counts.
bool blockSaysYes(const Value& answer);

// A copy in which every array and hash reachable through arrays and hashes is copied too, cycles
// and shared parts kept as they are.
Value cloneDeep(const Value& root);

}  // namespace tarvel::rtl
