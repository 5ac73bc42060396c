// The macro compiler: expression text to executable code, at run time.
//
// It is the one expression compiler of the system: &macros, codeblocks made from text, Type(),
// the script engine's statements and the framework's string-to-block conversions all come here.
// Text is lexed, parsed to a tree and turned into a tree of executable nodes with every name
// resolved to its symbol; a codeblock is such a tree plus its parameter slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "../core/heap.h"
#include "../core/value.h"

namespace tarvel {

// Compiles an expression (or a comma list of them, whose value is the last). Invalid text raises
// BASE/1449 "Syntax error" with operation "&" and the text in args; `compileMacro` answers nullptr
// after the error block let the error pass. Running the code (as a Block's code) evaluates the text.
std::shared_ptr<const BlockCode> compileMacro(std::string_view text);

// The same without raising: for invalid text answers nullptr and, in *error, the error object
// that compileMacro would have raised (BASE/1449), and in *message what is wrong and where.
std::shared_ptr<const BlockCode> tryCompileMacro(std::string_view text, Value* error,
                                                 std::string* message = nullptr);

// &( text ): compiles and evaluates in the current frame. Recently used texts are kept compiled.
Value macroEval(std::string_view text);

// A codeblock from text: "{|a| a + 1}" gives that block; any other expression gives {|| expr }.
Value macroBlock(std::string_view text);

// Compiles without raising anything: answers false with a message for invalid text.
bool macroCheck(std::string_view text, std::string* message = nullptr);

// Type( text ): "U", "UE", "UI" or the ValType() of the value, as xBase answers it. The text is
// evaluated once, with errors caught; it is not evaluated at all when it calls a function that is
// not linked in ("U") or one outside the reserved set of the language ("UI").
std::string macroType(std::string_view text);

// How much C++ stack nested evaluation of codeblocks and macros may use before it raises an error
// instead of recursing further (a runaway recursion in a script must not crash the process). Set
// at start-up, outside every evaluation: one that is running keeps measuring as it began.
void setEvalStackLimit(size_t bytes);

// Code that runs compiled statements through their entries (BlockCode::runStatement) does so
// within an evaluation under way, whose stack floor the entries measure against, setting none of
// their own. An EvaluationScope begins one for its length when none is under way.
namespace macro_detail {
extern uintptr_t g_evalFloor;  // the floor of the evaluation under way, 0 when none is
}
inline bool evaluationUnderWay() { return macro_detail::g_evalFloor != 0; }
class EvaluationScope {
 public:
  EvaluationScope();
  ~EvaluationScope();
  EvaluationScope(const EvaluationScope&) = delete;
  EvaluationScope& operator=(const EvaluationScope&) = delete;

 private:
  uintptr_t saved_;
};

// Resolves names through the work areas. The database layer installs these hooks; without them
// no field exists and every alias but a numbered area is unknown.
struct FieldAccess {
  // Reads / writes a field: alias nullptr is the current area. Answers false when that area has
  // no such field (the caller goes on to memory variables, or raises BASE/1003). An alias that
  // does not exist is the hook's to report: it raises the alias error and answers true.
  bool (*get)(Symbol* alias, Symbol* field, Value& out) = nullptr;
  bool (*put)(Symbol* alias, Symbol* field, const Value& v) = nullptr;
  // (nArea)->( expr ) / alias->( expr ): selects the area (a number or an alias name), keeping the
  // one to go back to; answers false after raising the error of an area that cannot be selected.
  bool (*selectArea)(const Value& area, int& previous) = nullptr;
  void (*restoreArea)(int previous) = nullptr;
};
FieldAccess& fieldAccess();

}  // namespace tarvel
