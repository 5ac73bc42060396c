// The macro compiler's entry points (see macro.h): compiling, the cache of macro texts, running
// compiled code, Type(), and the guard against runaway recursion.
#include "macro.h"

#include <cstdint>
#include <new>
#include <unordered_map>

#include "../core/error.h"
#include "codegen.h"
#include "lexer.h"
#include "parser.h"

namespace tarvel {

namespace macro {

FieldAccess g_fieldAccess;
CallGate g_callGate = nullptr;

namespace {

// ---- the recursion guard ----

size_t g_stackLimit = 512 * 1024;
// While the error of an exceeded limit is being handled, its handler gets this much more room.
constexpr size_t kHandlerRoom = 128 * 1024;
bool g_handlingOverflow = false;

// ---- the cache of macro texts ----

// A text that & evaluates is usually evaluated again (in a loop, a browse, a report), so the
// compiled code of recent texts is kept. The cache is bounded; when full it starts over, which
// is cheap and needs no bookkeeping per use.
constexpr size_t kCacheSize = 1024;

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using Cache = std::unordered_map<std::string, std::shared_ptr<const Code>, TextHash, std::equal_to<>>;
Cache& cache() {
  static Cache c;
  return c;
}

std::string describe(const SyntaxError& e) { return e.message + " at position " + std::to_string(e.pos + 1); }

Value syntaxErrorObject(std::string_view text) {
  ErrorInfo info;
  info.genCode = EG_SYNTAX;
  info.subCode = 1449;
  info.operation = "&";
  info.args = argArray({Value::string(text)});
  info.canSubstitute = true;
  return makeError(info);
}

}  // namespace

size_t StackCheck::allowance_ = 512 * 1024 + 3;

void StackCheck::setLimit(size_t bytes) {
  g_stackLimit = bytes;
  setHandling(g_handlingOverflow);
}

// The limit is exceeded when the distance from the base is more than the allowance. Distances
// between stack positions are multiples of 4, so rounding the allowance up to one less than a
// multiple of 4 changes no answer, and keeps every floor (a position less the allowance) from
// being 0. Past half the address space a limit is none, as no stack is that deep: the allowance
// stays below it, so that the distance to a floor is read with its sign.
void StackCheck::setHandling(bool handling) {
  g_handlingOverflow = handling;
  constexpr size_t kMost = static_cast<size_t>(INTPTR_MAX) / 2;
  size_t limit = g_stackLimit < kMost ? g_stackLimit : kMost;
  size_t allowance = (limit + (handling ? kHandlerRoom : 0)) | 3;
  // A running evaluation's floor moves by the change: the handler gets its room at once.
  if (floor_) floor_ += allowance_ - allowance;
  allowance_ = allowance;
}

Value StackCheck::fail(const char* operation) {
  bool outer = g_handlingOverflow;
  setHandling(true);
  struct Reset {
    bool value;
    ~Reset() { StackCheck::setHandling(value); }
  } reset{outer};
  return raiseSubst(EG_LIMIT, 0, operation, Value(), "BASE", "Recursion too deep");
}

// Parameters keep what the caller passed, a Ref included: writing to such a parameter writes to the
// caller's variable. Only as many slots as the block has are built; those the caller left out are
// NIL, and arguments beyond them are not copied.
[[gnu::noinline]] Value runWithSlots(const Node& root, Block& block, Value* args, int argc, int n) {
  constexpr int kInline = 8;
  int given = argc < n ? argc : n;
  if (n <= kInline) [[likely]] {
    alignas(Value) unsigned char raw[kInline * sizeof(Value)];
    Value* slots = reinterpret_cast<Value*>(raw);
    for (int i = 0; i < given; ++i) new (&slots[i]) Value(args[i]);
    for (int i = given; i < n; ++i) new (&slots[i]) Value();
    struct Drop {
      Value* slots;
      int n;
      ~Drop() {
        for (int i = 0; i < n; ++i) slots[i].~Value();
      }
    } drop{slots, n};
    return root.eval(EvalContext{slots, &block});
  }
  std::vector<Value> slots(args, args + given);
  slots.resize(static_cast<size_t>(n));
  return root.eval(EvalContext{slots.data(), &block});
}

Value Code::run(Block& block, Args& args) const {
  StackCheck check;
  if (check.exceeded()) [[unlikely]]
    return check.fail("EVAL");
  if (paramCount == 0) return root->eval(EvalContext{nullptr, &block});
  return runWithSlots(*root, block, args.data(), args.count(), paramCount);
}

void Node::setEntries(BlockCode& code, bool hold) const { setEntriesOf<Node>(code, hold); }

void Code::exec(Block& block, Args& args) const {
  if (paramCount != 0) [[unlikely]] {
    run(block, args);
    return;
  }
  StackCheck check;
  if (check.exceeded()) [[unlikely]] {
    check.fail("EVAL");
    return;
  }
  root->exec(EvalContext{nullptr, &block});
}

Value Code::evaluate() const {
  StackCheck check;
  if (check.exceeded()) return check.fail("&");
  return root->eval(kTopLevel);
}

std::shared_ptr<Code> compileText(std::string_view text) {
  std::vector<Token> tokens = tokenize(text);
  AstPtr ast = parse(tokens);
  return generate(*ast);
}

Value raiseSyntaxError(std::string_view text) {
  return raiseSubst(EG_SYNTAX, 1449, "&", argArray({Value::string(text)}));
}

std::shared_ptr<const Code> macroCode(std::string_view text, Value* substitute) {
  Cache& c = cache();
  auto it = c.find(text);
  if (it != c.end()) return it->second;
  std::shared_ptr<const Code> code;
  try {
    code = compileText(text);
  } catch (SyntaxError&) {
    Value answer = raiseSyntaxError(text);
    if (substitute) *substitute = std::move(answer);
    return nullptr;
  }
  if (c.size() >= kCacheSize) c.clear();
  c.emplace(std::string(text), code);
  return code;
}

// The functions of the language's reserved set, which Type() may call while it evaluates a text;
// a call of any other function makes the type indeterminate ("UI").
bool reservedFunction(const Symbol* fn) {
  static const char* const kNames[] = {
      "AADD", "ABS", "ASC", "AT", "BOF", "BREAK", "CDOW", "CHR", "CMONTH", "COL", "CTOD", "DATE",
      "DAY", "DELETED", "DEVPOS", "DOW", "DTOC", "DTOS", "EMPTY", "EOF", "EXP", "FCOUNT",
      "FIELDNAME", "FLOCK", "FOUND", "INKEY", "INT", "LASTREC", "LEFT", "LEN", "LOCK", "LOG",
      "LOWER", "LTRIM", "MAX", "MIN", "MONTH", "PCOL", "PCOUNT", "PROW", "QSELF", "RECCOUNT",
      "RECNO", "REPLICATE", "RLOCK", "ROUND", "ROW", "RTRIM", "SECONDS", "SELECT", "SETPOS",
      "SETPOSBS", "SPACE", "SQRT", "STR", "SUBSTR", "TIME", "TRANSFORM", "TRIM", "TYPE", "UPPER",
      "VAL", "VALTYPE", "WORD", "YEAR"};
  for (const char* n : kNames)
    if (fn->name == n) return true;
  return false;
}

}  // namespace macro

using namespace macro;

FieldAccess& fieldAccess() { return g_fieldAccess; }

void setEvalStackLimit(size_t bytes) { StackCheck::setLimit(bytes); }

namespace macro_detail {
uintptr_t g_evalFloor = 0;
}

EvaluationScope::EvaluationScope() : saved_(macro_detail::g_evalFloor) {
  if (!saved_) macro_detail::g_evalFloor = macro::StackCheck::floorBelow(macro::StackCheck::position());
}

EvaluationScope::~EvaluationScope() { macro_detail::g_evalFloor = saved_; }

std::shared_ptr<const BlockCode> compileMacro(std::string_view text) {
  try {
    return compileText(text);
  } catch (SyntaxError&) {
    raiseSyntaxError(text);
    return nullptr;
  }
}

std::shared_ptr<const BlockCode> tryCompileMacro(std::string_view text, Value* error, std::string* message) {
  try {
    return compileText(text);
  } catch (SyntaxError& e) {
    if (error) *error = syntaxErrorObject(text);
    if (message) *message = describe(e);
    return nullptr;
  }
}

Value macroEval(std::string_view text) {
  Value substitute;
  std::shared_ptr<const Code> code = macroCode(text, &substitute);
  if (!code) return substitute;
  return code->evaluate();
}

Value macroBlock(std::string_view text) {
  std::shared_ptr<Code> code;
  try {
    code = compileText(text);
  } catch (SyntaxError&) {
    return raiseSyntaxError(text);
  }
  if (code->blockLiteral) return code->evaluate();
  Vm& vm = Vm::get();
  Symbol* owner = vm.frames.empty() ? nullptr : vm.top().symbol;
  return Value::block(make<Block>(std::move(code), owner));
}

bool macroCheck(std::string_view text, std::string* message) {
  try {
    compileText(text);
    return true;
  } catch (SyntaxError& e) {
    if (message) *message = describe(e);
    return false;
  }
}

std::string macroType(std::string_view text) {
  std::shared_ptr<Code> code;
  try {
    code = compileText(text);
  } catch (SyntaxError&) {
    return "UE";
  }
  bool missing = false, indeterminate = false;
  for (const Symbol* fn : code->calls) {
    if (!fn->function)
      missing = true;
    else if (!reservedFunction(fn))
      indeterminate = true;
  }
  if (missing) return "U";
  if (indeterminate) return "UI";
  Value result, error;
  if (catchErrors([&] { result = code->evaluate(); }, &error)) {
    int genCode = ErrorView::of(error).genCode;
    return (genCode == EG_NOVAR || genCode == EG_NOALIAS) ? "U" : "UE";
  }
  return typeName(result.deref().type());
}

}  // namespace tarvel
