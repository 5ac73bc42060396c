// The engine's text services: how it reads lines, splits lists, checks brackets and names
// statement kinds. The engine's own files use them and its tests check them; they are not part of
// what the layers above use (that is engine.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace tarvel {

// The next line of text from pos (1-based); lines end only at CR LF. pos becomes the position after
// the line end, length + 1 after the last line, and 0 once the text is exhausted.
std::string readLine(std::string_view text, int64_t& pos);
// The line without a trailing // or && comment (outside quoted literals), right-trimmed.
std::string takeOffComment(std::string_view line);
// Splits at separators that stand outside brackets and literals. Empty on unbalanced brackets or
// an open literal, which is also reported in the script's cError when a script is given.
std::vector<std::string> line2List(std::string_view line, const Value& script, char separator = ',');
// 1 + the occurrences of separator.
int64_t tokenCount(std::string_view text, std::string_view separator);
// Brackets balanced and literals closed; otherwise reports to the script (when given) and answers false.
bool chkSyntax(std::string_view text, const Value& script);
// The three rewrites a statement goes through before it is classified.
std::string macLimits(std::string_view text);
// The keyword text of a statement kind, "" outside 1..22.
std::string getScrToken(int64_t kind);
// The one-line text of an error object.
std::string scrGetError(const Value& error);

}  // namespace tarvel
