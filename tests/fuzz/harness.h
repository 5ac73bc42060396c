// What the fuzz targets that run untrusted code share: the run time started once, with a gate that
// lets only the named functions be called (however their names are reached) and a small recursion
// limit, so that texts that recurse exponentially end quickly.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "runtime/macro/code.h"
#include "runtime/runtime.h"

namespace fuzzing {

// The functions a target allows (string literals, so the views stay valid).
inline std::vector<std::string_view>& allowedNames() {
  static std::vector<std::string_view> names;
  return names;
}

inline bool allowed(tarvel::Symbol* fn) {
  for (std::string_view name : allowedNames())
    if (fn->name == name) return true;
  return false;
}

inline void startRunTime(std::initializer_list<std::string_view> names) {
  tarvel::initRuntime();
  allowedNames() = names;
  tarvel::macro::g_callGate = &allowed;
  tarvel::setEvalStackLimit(16 * 1024);
}

}  // namespace fuzzing
