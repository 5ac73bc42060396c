// The framework's services: the settings file, the recent-files list and menu, the help viewer.
//
// Each service is a class of the run time (TIni, TRecentList, TRecentListMenu, THelp) reached by
// name from scripts and from C++ alike; this header holds the few C++ entry points that other
// parts of the framework call directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace tarvel::services {

// TOSTRING( xValue, [cNil], [lAllDecimals] ): a value as the settings file and the controls keep
// it. NIL is "NIL" (or cNil); a number is printed in its shortest form that keeps its own
// decimals (all decimals may go with lAllDecimals); a logical is ".T." or ".F."; a codeblock
// "{|| ... }"; anything else the run time's usual text.
std::string toString(const Value& value, const Value* nilText = nullptr, bool allDecimals = false);

// FILESETEXTENSION( cFile, cExt ): the name with its extension replaced (or added).
std::string fileSetExtension(std::string_view file, std::string_view extension);

// The profile (INI) file functions. An empty file name means the system's settings file.
namespace profile {

constexpr int DEFAULT_BUFFER = 32767;

std::string read(std::string_view file, std::string_view section, std::string_view key,
                 std::string_view fallback, int buffer = DEFAULT_BUFFER);
// The section's entries "key=value", each followed by a zero byte.
std::string readSection(std::string_view file, std::string_view section, int buffer = DEFAULT_BUFFER);
// The names of the file's sections, each followed by a zero byte.
std::string readSectionNames(std::string_view file, int buffer = DEFAULT_BUFFER);

// Writes an entry (a null value deletes the entry, a null key the whole section). The file is
// never left cut short: the change is made on a copy beside it, which then takes its place. On
// failure answers false and puts the reason into *error.
bool write(std::string_view file, const std::string* section, const std::string* key,
           const std::string* value, std::string* error = nullptr);
// Makes the platform write its cached changes of the file to disk.
bool commit(std::string_view file);

// Splits a zero-separated list into its pieces (the empty piece at the end does not count).
std::vector<std::string> splitZeros(std::string_view list);

}  // namespace profile

}  // namespace tarvel::services
