// TScrLin, one statement of a script function: the rewrites a statement goes through, its
// classification into one of the 22 statement kinds, the control-flow call that each structured
// statement makes, and the compilation of its operand into a codeblock.
//
// Classification is a table of keyword prefixes tested in order on the upper-case text; the first
// row that matches decides the kind, the operand and what else happens. Keywords are prefixes, not
// words, which is why the order of the rows matters ("ELSEIF " before "ELSE", "FOR EACH " before
// "FOR "). FOR and FOR EACH loops are turned into three codeblocks built from text, so that the
// interpreter only ever evaluates blocks.
#include <cctype>
#include <cstring>

#include "internal.h"

namespace tarvel {

using namespace engine;

namespace {

const char* const kTokens[] = {"",        "RETURN",      "ELSEIF", "IF",       "DO WHILE", "END DO", "ELSE",
                               "EXIT",    "LOOP",        "FOR",    "NEXT",     "DO CASE",  "END CASE",
                               "ENDIF",   "CASE",        "OTHERWISE", "LOCAL", "STATIC",   "WITH OBJECT",
                               "TRY",     "END TRY",     "CATCH  "};

const Value& nilBlock() {
  static const Value b = nativeBlock([](Args&) { return Value(); });
  return b;
}

const Value& falseBlock() {
  static const Value b = nativeBlock([](Args&) { return Value::logical(false); });
  return b;
}

// strchr() also finds the terminating zero; a NUL byte in a statement is no operator.
bool oneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

const char* const kWithEnd = "Asize( oScrFun:aWithObj, Len( oScrFun:aWithObj ) - 1 )";

// The statement being built and what its row decides.
struct Build {
  const Value& line;
  const Value& fun;
  const Value& script;
  const std::string& text;  // after MACLIMITS
  int64_t order;
  int kind = K_EXPR;
  std::string operand;
  enum class Code { None, Compiled, NilBlock, FalseBlock, ReturnBlock, Loop, FromNext } code = Code::None;

  void fail(const char* message) const { setCError(script, message); }
  bool onCode() const {
    const Value& v = slot(fun, classes().f.lOnCode);
    return v.isLogical() && v.asLogical();
  }
  std::string from(size_t n) const { return n <= text.size() ? text.substr(n - 1) : std::string(); }
};

Value compileOperand(const Build& b, const std::string& operand) {
  return scrMacEval(Value::string(operand), b.script, true);
}

// Finds a keyword such as TO or STEP, in any case, with a blank on each side.
size_t findWord(std::string_view text, std::string_view word) {
  std::string up = upper(text);
  for (size_t at = up.find(word); at != std::string::npos; at = up.find(word, at + 1)) {
    bool before = at > 0 && (up[at - 1] == ' ' || up[at - 1] == '\t');
    size_t end = at + word.size();
    bool after = end < up.size() && (up[end] == ' ' || up[end] == '\t');
    if (before && after) return at;
  }
  return std::string::npos;
}

// Compiles the three loop blocks; false (with cError set) when one does not compile.
bool setLoopBlocks(const Value& line, const Value& script, const std::string& start, const std::string& next,
                   const std::string& test) {
  Value blocks[3];
  const std::string* texts[3] = {&start, &next, &test};
  for (int i = 0; i < 3; ++i) {
    blocks[i] = scrMacEval(Value::string(*texts[i]), script, true);
    if (!blocks[i].isBlock()) return false;
  }
  slot(line, classes().l.bLine) = arrayOf({blocks[0], blocks[1], blocks[2]});
  return true;
}

}  // namespace

bool engine::genForCode(const Value& line, const Value& script, std::string_view clause) {
  auto syntax = [&] {
    setCError(script, "Syntax error on FOR statement");
    return false;
  };
  clause = trim(clause);
  if (clause.empty()) return syntax();
  size_t op = clause.find(":="), opLength = 2;
  if (op == std::string_view::npos) {
    op = clause.find('=');
    opLength = 1;
  }
  if (op == std::string_view::npos) return syntax();
  std::string var = upper(trim(clause.substr(0, op)));
  std::string_view rest = trim(clause.substr(op + opLength));
  size_t to = findWord(rest, "TO");
  if (to == std::string::npos) return syntax();
  std::string_view start = trim(rest.substr(0, to));
  if (start.empty()) return syntax();
  rest = trim(rest.substr(to + 2));
  std::string test, step = "1";
  size_t stepAt = findWord(rest, "STEP");
  if (stepAt == std::string::npos) {
    test = var + " <= " + std::string(rest);
  } else {
    std::string_view limit = trim(rest.substr(0, stepAt));
    step = std::string(trim(rest.substr(stepAt + 4)));
    // The direction is fixed now, from the step's value at compile time.
    Value stepValue = scrMacEval(Value::string(step), script, false);
    if (hasError(script)) return false;
    if (!stepValue.isNumeric()) {
      setCError(script, "Syntax error on FOR statement (STEP is not a number)");
      return false;
    }
    test = var + (stepValue.asDouble() > 0 ? " <= " : " >= ") + std::string(limit);
  }
  return setLoopBlocks(line, script, var + " := " + std::string(start), var + " := " + var + " + " + step + "," + test,
                       test);
}

bool engine::genForEachCode(const Value& line, const Value& script, std::string_view clause) {
  std::string up = upper(clause);
  size_t in = up.find(" IN ");
  if (in == std::string::npos) {
    setCError(script, "Syntax error on FOR statement (no IN clause)");
    return false;
  }
  std::string var = up.substr(0, in);
  if (isEmptyText(var)) {
    setCError(script, "Syntax error on FOR statement (no var referenced)");
    return false;
  }
  std::string container(trim(clause.substr(in + 4)));
  if (container.empty()) {
    setCError(script, "Syntax error on FOR statement (no conteiner)");
    return false;
  }
  std::string step = var + " :=  Scr_ForEachPos(" + container + ", SB_EnumIndex( 1 ) )";
  return setLoopBlocks(line, script, var + " :=  Scr_ForEachPos( " + container + ", 1 )",
                       "iif( SB_EnumIndex() < Len( " + container + "), (" + step + ", .T.), .F. )",
                       "SB_EnumIndex() <= Len( " + container + ")");
}

// The parameters exist (as NIL) while a LOCAL declaration is read, so a dimension may name one.
void engine::declareLocals(const Value& fun, const Value& declaration) {
  static Symbol* frameSym = intern("TSCRLIN");
  FrameGuard frame(frameSym, nullptr, 0);
  const Value params = slot(fun, classes().f.aParams);
  if (params.isArray())
    for (const Value& e : params.asArray()->items)
      if (e.isArray() && !e.asArray()->items.empty() && e.asArray()->items[0].isString())
        Memvars::declarePrivate(intern(e.asArray()->items[0].asString()));
  addVars(fun, declaration, false);
}

namespace {

// ---- the classification table ----

using Action = void (*)(Build&);

struct Row {
  const char* prefix;
  int kind;
  size_t operandFrom;  // 1-based character where the operand starts; 0: no operand
  bool trimOperand;
  Build::Code code;
  Action action;
};

void refuseSwitch(Build& b) { b.fail("SWITCH not supported"); }
void refuseGlobal(Build& b) { b.fail("GLOBAL variables not supported"); }

void declareStatic(Build& b) {
  if (b.onCode()) return b.fail("STATIC declaration follows executable statement");
  addVars(b.fun, Value::string(b.text), true);
}

void declareLocal(Build& b) {
  if (b.onCode()) return b.fail("LOCAL declaration follows executable statement");
  declareLocals(b.fun, Value::string(b.text));
}

void returnOperand(Build& b) { b.operand = b.from(startsWith(upper(b.text.substr(0, 6)), "RETURN") ? 8 : 6); }
void tryBegin(Build& b) { tryBeg(b.fun, b.line); }
void tryCatchRow(Build& b) { tryCatch(b.fun, b.order, b.line); }
void elseIfRow(Build& b) { ifElse(b.fun, true, b.order, b.line); }
void elseRow(Build& b) { ifElse(b.fun, false, b.order, b.line); }
void ifRow(Build& b) { ifBeg(b.fun, b.line); }
void whileRow(Build& b) { whileBeg(b.fun, b.line); }
void exitRow(Build& b) { stExit(b.fun, b.line); }
void loopRow(Build& b) { stLoop(b.fun, b.line); }
void caseBegRow(Build& b) {
  caseBeg(b.fun, b.line);
  b.operand = ".f.";
}
void caseRow(Build& b) { caseCase(b.fun, false, b.order, b.line); }
void otherwiseRow(Build& b) { caseCase(b.fun, true, b.order, b.line); }
void forEachRow(Build& b) {
  forBeg(b.fun, b.line);
  genForEachCode(b.line, b.script, trim(b.from(10)));
}
void forRow(Build& b) {
  forBeg(b.fun, b.line);
  genForCode(b.line, b.script, trim(b.from(5)));
}
void nextRow(Build& b) { forEnd(b.fun, b.line); }
void withRow(Build& b) {
  withBeg(b.fun);
  b.operand = "Aadd( oScrFun:aWithObj , " + b.from(13) + ")";
}

// An END closes the innermost open block, whatever word follows the letters END.
void endRow(Build& b) {
  const Value& blocks = slot(b.fun, classes().f.aBlock);
  int64_t top = 0;
  if (blocks.isArray() && !blocks.asArray()->items.empty() && blocks.asArray()->items.back().isNumeric())
    top = blocks.asArray()->items.back().asInteger();
  switch (top) {
    case K_IF:
      b.kind = K_ENDIF;
      ifEnd(b.fun, b.order);
      break;
    case K_WITH:
      b.kind = K_EXPR;
      withEnd(b.fun);
      b.operand = kWithEnd;
      b.code = Build::Code::Compiled;
      break;
    case K_DOCASE:
      b.kind = K_ENDIF;
      caseEnd(b.fun, b.order);
      break;
    case K_WHILE:
      b.kind = K_ENDDO;
      whileEnd(b.fun, b.line);
      break;
    case K_TRY:
      b.kind = K_ENDTRY;
      tryEnd(b.fun, b.order);
      break;
    default:
      b.kind = K_EXPR;
      b.fail("END unbalanced structure");
  }
}

using C = Build::Code;
const Row kRows[] = {
    {"SWITCH", K_EXPR, 1, false, C::NilBlock, refuseSwitch},
    {"GLOBAL ", K_EXPR, 1, false, C::NilBlock, refuseGlobal},
    {"STATIC ", K_STATIC, 8, true, C::None, declareStatic},
    {"LOCAL ", K_LOCAL, 7, true, C::None, declareLocal},
    {"PRIVATE ", K_LOCAL, 9, true, C::None, declareLocal},
    {"RETU", K_RETURN, 0, false, C::ReturnBlock, returnOperand},
    {"IF ", K_IF, 4, false, C::Compiled, ifRow},
    {"TRY", K_TRY, 0, false, C::None, tryBegin},
    {"CATCH_SCR", K_CATCH, 11, false, C::None, tryCatchRow},
    {"CATCH", K_CATCH, 7, false, C::None, tryCatchRow},
    {"ELSEIF ", K_ELSEIF, 7, false, C::Compiled, elseIfRow},
    {"ELSE", K_ELSE, 0, false, C::None, elseRow},
    {"DO WHILE ", K_WHILE, 9, false, C::Compiled, whileRow},
    {"WHILE ", K_WHILE, 6, false, C::Compiled, whileRow},
    {"EXIT", K_EXIT, 0, false, C::None, exitRow},
    {"LOOP", K_LOOP, 0, false, C::None, loopRow},
    {"DO CASE", K_IF, 0, false, C::FalseBlock, caseBegRow},
    {"DOCASE", K_IF, 0, false, C::FalseBlock, caseBegRow},
    {"CASE ", K_ELSEIF, 5, false, C::Compiled, caseRow},
    {"OTHER", K_ELSE, 0, false, C::None, otherwiseRow},
    {"FOR EACH ", K_FOR, 10, false, C::Loop, forEachRow},
    {"FOR ", K_FOR, 5, false, C::Loop, forRow},
    {"NEXT", K_NEXT, 0, false, C::FromNext, nextRow},
    {"WITH OBJECT ", K_EXPR, 0, false, C::Compiled, withRow},
    {"END", K_EXPR, 0, false, C::None, endRow},
};

void classify(Build& b) {
  std::string up = upper(b.text);
  for (const Row& row : kRows) {
    if (!startsWith(up, row.prefix)) continue;
    b.kind = row.kind;
    b.code = row.code;
    if (row.operandFrom) {
      b.operand = b.from(row.operandFrom);
      if (row.trimOperand) b.operand = std::string(trim(b.operand));
    }
    row.action(b);
    return;
  }
  b.kind = K_EXPR;
  b.operand = b.text;
  b.code = C::Compiled;
}

void compileStatement(Build& b) {
  Value& bLine = slot(b.line, classes().l.bLine);
  switch (b.code) {
    case C::Compiled: bLine = compileOperand(b, b.operand); break;
    case C::NilBlock: bLine = nilBlock(); break;
    case C::FalseBlock: bLine = falseBlock(); break;
    case C::ReturnBlock: bLine = isEmptyText(b.operand) ? nilBlock() : compileOperand(b, b.operand); break;
    case C::None:
    case C::Loop:
    case C::FromNext: break;
  }
}

// TScrLin:New: everything a statement is, from its text.
void buildLine(const Value& line, const Value& statement, const Value& fun) {
  const auto& L = classes().l;
  const Value& script = scriptOfFun(fun);
  std::string rewritten = macLimits(text(statement));
  slot(line, L.oScript) = script;
  slot(line, L.oFunction) = fun;
  slot(line, L.cLine) = Value::string(rewritten);
  settleScript(script.asObject());
  slot(line, L.nLine) = slot(script, classes().s.nLine);
  int64_t order = static_cast<int64_t>(arrayIn(slot(fun, classes().f.aLines), "ALINES")->size()) + 1;
  slot(line, L.nOrder) = num(order);
  slot(line, L.nJump) = num(0);
  Build b{line, fun, script, rewritten, order, K_EXPR, std::string(), Build::Code::None};
  classify(b);
  compileStatement(b);
  slot(line, L.nStatement) = num(b.kind);
  if (b.kind != K_LOCAL && b.kind != K_STATIC) slot(fun, classes().f.lOnCode) = lgc(true);
  slot(line, L.cCode) = Value::string(b.operand);
}

// ---- methods ----

Value newMethod(const Value& self, Args& args) {
  if (!isFun(args[2])) {
    raise(EG_ARG, 1, "NEW", args.toArray(), "TSCRLIN");
    return self;
  }
  buildLine(self, args[1], args[2]);
  return self;
}

Value genForCodeMethod(const Value& self, Args& args) {
  const Value& script = slot(self, classes().l.oScript);
  if (!isScript(script)) corrupt("OSCRIPT");
  return lgc(genForCode(self, script, args.string(1)));
}

Value genForEachCodeMethod(const Value& self, Args& args) {
  const Value& script = slot(self, classes().l.oScript);
  if (!isScript(script)) corrupt("OSCRIPT");
  return lgc(genForEachCode(self, script, args.string(1)));
}

// A logical literal (.T., .F., .Y., .N.) ends just before `at`: its closing dot ends a receiver,
// not an operator such as .AND., so a colon after it sends to the literal.
bool logicalLiteralBefore(std::string_view text, size_t at) {
  if (at < 3 || text[at - 1] != '.' || text[at - 3] != '.') return false;
  if (!oneOf(static_cast<char>(std::toupper(static_cast<unsigned char>(text[at - 2]))), "TFYN")) return false;
  return at == 3 || (!std::isalnum(static_cast<unsigned char>(text[at - 4])) && text[at - 4] != '_');
}

}  // namespace

std::string macLimits(std::string_view in) {
  std::string text(in);
  // 1. name = value is an assignment when the left side is a plain name, member or element.
  size_t p = text.find('=');
  if (p != std::string::npos) {
    char after = p + 1 < text.size() ? text[p + 1] : '\0';
    char before = p > 0 ? text[p - 1] : '\0';
    if (after != '=' && before != ':') {
      std::string_view left = trim(std::string_view(text).substr(0, p));
      while (!left.empty() && !oneOf(left.back(), ")(,=+-/*% \t")) left.remove_suffix(1);
      if (left.empty()) text.replace(p, 1, ":=");
    }
  }
  // 2. hb_EnumIndex() is served by the interpreter's own loop index.
  std::string up = upper(text);
  for (size_t at = up.find("HB_ENUMINDEX()"); at != std::string::npos; at = up.find("HB_ENUMINDEX()", at + 1))
    text[at] = 'S';
  // 3. A send without a receiver addresses the current WITH OBJECT target.
  std::string out;
  out.reserve(text.size());
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ':' && i + 1 < text.size() && text[i + 1] != '=' &&
               (i == 0 || oneOf(text[i - 1], " \t+-*/%.<>,(!")) && !logicalLiteralBefore(text, i)) {
      out += "ScrSetWith():";
      continue;
    }
    out += c;
  }
  return out;
}

std::string getScrToken(int64_t kind) {
  return kind >= 1 && kind <= 22 ? kTokens[kind - 1] : "";
}

namespace engine {

Value newLine(const Value& statement, const Value& fun) {
  Value line = instantiate(classes().line);
  buildLine(line, statement, fun);
  return line;
}

void registerStatementMethods(ClassBuilder& b) {
  b.method("New", newMethod, SCOPE_EXPORTED | SCOPE_CTOR)
      .method("GenForCode", genForCodeMethod)
      .method("GenForEachCode", genForEachCodeMethod);
}

}  // namespace engine

// GETSCRTOKEN( nKind ) → the keyword text of a statement kind
TARVEL_FUNCTION(GETSCRTOKEN) { return Value::string(getScrToken(args.integer(1, 0))); }

}  // namespace tarvel
