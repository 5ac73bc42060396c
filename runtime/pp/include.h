// Where an #include name leads: the one search that the preprocessor opens files by and that the
// script engine reports missing files by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::pp {

// The file that an #include of `name` opens, "" when there is none. A name with a path of its own
// (from a root, or a drive) is taken as it is; any other is looked for in each directory of `dirs`
// in order, then in the current directory. A backslash separates folders on every system, so that
// scripts written on Windows include the same files elsewhere. Directories are not files.
std::string findIncludeFile(std::string_view name, const std::vector<std::string>& dirs);

// The subcode of the preprocessor's error for an #include file it cannot open.
inline constexpr int kIncludeOpenError = 1;

}  // namespace tarvel::pp
