// What the engine's files share and nobody else sees: the three classes with the slot of every
// member, quick typed access to those slots, the blank and "empty" rules of the engine's text, and
// the entry points one engine file offers another.
//
// The engine's state lives in the data members of its objects, exactly the members that scripts
// reach by name; only a running call keeps part of its own state in C++ and writes it into the
// members when something looks (interpreter.cpp, and the settle hooks below). C++ reads the members
// by slot index, fixed once when the classes are built, so the interpreter's hot path never looks a
// name up. A script may assign anything to those members;
// every read that needs a particular type checks it and, when it is wrong, leaves the engine
// operation through `corrupt`, which becomes an ordinary run-time error of the script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine.h"
#include "text_services.h"
#include "runtime/runtime.h"

namespace tarvel::engine {

// The slot of every member, fixed by the order in which classes.cpp declares them (the root class
// has no data of its own); building the classes checks that the class system agrees. Being
// constants, they cost the hot path no load.
struct ScriptSlots {
  static constexpr uint32_t oError = 0, aInclude = 1, aStaticFun = 2, aUserRules = 3, bCompile = 4, bRun = 5,
                            cText = 6, cLine = 7, cError = 8, cPPO = 9, cIncludePath = 10, nLine = 11,
                            lPreprocess = 12, lCheckFunctionExists = 13;
  // class-level members: indexes into Class::classData
  static constexpr uint32_t aFunctions = 0, aPublics = 1, cPublics = 2;
};

struct FunSlots {
  static constexpr uint32_t oScript = 0, aWithObj = 1, aParams = 2, aLocals = 3, aStatics = 4, aLines = 5,
                            aBlock = 6, aTry = 7, aTryFlow = 8, aIf = 9, aCase = 10, aLoopFlow = 11,
                            aExitFlow = 12, aIfFlow = 13, aLoopNext = 14, cName = 15, cParams = 16, nWhile = 17,
                            nFor = 18, nState = 19, lStatic = 20, lOnCode = 21, xReturn = 22;
  // hidden: the pending EXIT/LOOP lists of the enclosing loops, set aside while an inner loop is
  // compiled; and the function's Interpreter block, its error block while it runs (see
  // interpreter.cpp)
  static constexpr uint32_t aFlowAside = 23, xInterpreter = 24;
};

struct LineSlots {
  static constexpr uint32_t oFunction = 0, oScript = 1, bLine = 2, cLine = 3, cCode = 4, nLine = 5, nOrder = 6,
                            nStatement = 7, nJump = 8;
};

struct EngineClasses {
  Class* script;
  Class* fun;
  Class* line;
  ScriptSlots s;
  FunSlots f;
  LineSlots l;
};

// Built on first use, so that a root class registered by the class system is already there.
extern const EngineClasses* g_classes;
const EngineClasses& buildClasses();
inline const EngineClasses& classes() { return g_classes ? *g_classes : buildClasses(); }

// Statement kinds.
enum Kind {
  K_EXPR = 1, K_RETURN, K_ELSEIF, K_IF, K_WHILE, K_ENDDO, K_ELSE, K_EXIT, K_LOOP, K_FOR, K_NEXT,
  K_DOCASE, K_ENDCASE, K_ENDIF, K_CASE, K_OTHERWISE, K_LOCAL, K_STATIC, K_WITH, K_TRY, K_ENDTRY,
  K_CATCH
};

// ---- slots ----

inline Value& slot(const Value& object, uint32_t index) { return object.asObject()->data[index]; }
inline Value& classSlot(uint32_t index) { return classes().script->classData[index]; }

inline bool isA(const Value& v, Class* cls) {
  if (v.isObject() && v.asObject()->cls == cls) return true;  // the usual case, decided at once
  const Value& d = v.isRef() ? v.deref() : v;
  return d.isObject() && (d.asObject()->cls == cls || d.asObject()->cls->derivesFrom(cls));
}
inline bool isScript(const Value& v) { return isA(v, classes().script); }
inline bool isFun(const Value& v) { return isA(v, classes().fun); }
inline bool isLine(const Value& v) { return isA(v, classes().line); }

// Leaves the current engine operation with an error object describing a member of the wrong type
// (or any other broken invariant); the interpreter and the compiler report it like any error.
[[noreturn]] void corrupt(std::string_view what);

// Typed reads that go through `corrupt` when the member does not hold what the engine put there.
inline Array* arrayIn(const Value& v, std::string_view what) {
  if (v.isArray()) return v.asArray();
  const Value& d = v.deref();
  if (!d.isArray()) corrupt(what);
  return d.asArray();
}
[[noreturn]] void corruptScript();
inline const Value& scriptOfFun(const Value& fun) {   // the function's oScript, checked
  const Value& s = slot(fun, classes().f.oScript);
  if (!isScript(s)) corruptScript();
  return s;
}
const Value& funOfLine(const Value& line);    // the statement's oFunction, checked

// Assigns only when the value differs, sparing the hot path a release and a retain.
inline void setNumber(Value& target, int64_t n) {
  if (!target.isInteger() || target.asInteger() != n) target = Value::integer(n);
}
inline void setLogical(Value& target, bool b) {
  if (!target.isLogical() || target.asLogical() != b) target = Value::logical(b);
}

// ---- small values ----

Value newArray(size_t n = 0);
Value arrayOf(std::initializer_list<Value> items);
const Value& emptyString();   // one shared "" so that clearing cError allocates nothing
Value str(std::string_view s);
inline Value num(int64_t n) { return Value::integer(n); }
inline Value lgc(bool b) { return Value::logical(b); }
std::string text(const Value& v);   // a character value's bytes, "" for anything else

// ---- text rules ----

// Blanks trimmed from statement text: spaces and tabs, and the CR and LF that only a broken line
// end leaves behind.
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::string_view trim(std::string_view s);
std::string_view rtrim(std::string_view s);
std::string_view ltrim(std::string_view s);
// The engine's "empty": NIL, or nothing but blanks.
bool isEmptyText(const Value& v);
bool isEmptyText(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
std::string upperText(std::string_view s);

// ---- script object (script.cpp) ----

Value& currentScript();   // the script that last entered Compile or Run
void setCError(const Value& script, std::string_view message);
bool hasError(const Value& script);   // cError not empty
Value getFunction(const Value& script, std::string_view name);
bool delFunction(const Value& script, std::string_view name, bool isStatic);
// Appends { name, fun } to the registry of its kind, after removing an earlier entry of the name.
void enterRegistry(const Value& fun, const Value& script, std::string_view name, bool isStatic);
void registryChanged();   // the dispatch cache must look again (interpreter.cpp)
// A function's variable entries or its name were changed by engine code (a header read, variables
// added): calls check the shape of their functions again (interpreter.cpp).
void functionShapeChanged();
bool addPublic(const Value& script, const Value& declaration);
// The text without a leading LOCAL, PUBLIC, STATIC or PRIVATE keyword and the blanks after it.
std::string_view stripDeclarationKeyword(std::string_view text);
// Records an error object caught while the engine itself was working (a hook that failed, a member
// of the wrong type) as the script's error; a BREAK without an error object leaves `otherwise`.
void recordBreak(const Value& script, const Value& broken, std::string_view otherwise);
void registerScriptMethods(ClassBuilder& b);

// ---- function object (function.cpp) ----

Value scrVarList(const Value& text, const Value& script, bool evaluate);
Value newFunction(const Value& header, const Value& script);   // TScrFun():New( cHeader, oScript )
bool addLine(const Value& fun, const Value& statement);
bool closeFunction(const Value& fun);
bool addVars(const Value& fun, const Value& declaration, bool isStatic);
void registerFunctionMethods(ClassBuilder& b);

// ---- statements (statement.cpp) ----

Value newLine(const Value& statement, const Value& fun);   // TScrLin():New( cStatement, oFunction )
// GenForCode and GenForEachCode: the three blocks of a FOR or FOR EACH clause into the line's bLine.
bool genForCode(const Value& line, const Value& script, std::string_view clause);
bool genForEachCode(const Value& line, const Value& script, std::string_view clause);
// A LOCAL declaration of fun, read while its parameters exist as PRIVATE variables.
void declareLocals(const Value& fun, const Value& declaration);
void registerStatementMethods(ClassBuilder& b);

// ---- control flow (control_flow.cpp): the methods of TScrFun that statements call ----

bool ifBeg(const Value& fun, const Value& line);
bool ifElse(const Value& fun, bool elseIf, int64_t order, const Value& line);
bool ifEnd(const Value& fun, int64_t order);
bool caseBeg(const Value& fun, const Value& line);
bool caseCase(const Value& fun, bool other, int64_t order, const Value& line);
bool caseEnd(const Value& fun, int64_t order);
bool tryBeg(const Value& fun, const Value& line);
bool tryCatch(const Value& fun, int64_t order, const Value& line);
bool tryEnd(const Value& fun, int64_t order);
void withBeg(const Value& fun);
void withEnd(const Value& fun);
void whileBeg(const Value& fun, const Value& line);
bool whileEnd(const Value& fun, const Value& line);
void forBeg(const Value& fun, const Value& line);
bool forEnd(const Value& fun, const Value& line);
void stExit(const Value& fun, const Value& line);
bool stLoop(const Value& fun, const Value& line);
void registerControlFlowMethods(ClassBuilder& b);

// ---- interpreter (interpreter.cpp) ----

// TScrFun:Run: the function's variables around its body; the result.
Value runFunction(const Value& fun, const Value* args, int argc, const Value& body, const Value& self,
                  bool keepError);
Value callBody(const Value& fun);                    // TScrFun:Call
// Makes the members of a function object show the state of its running call, before anything
// outside the statement loop reads or assigns them (the class system calls it for every look at a
// function object's data).
void settleFunction(Object* fun);
// Function objects that someone outside the engine looked at before their first call, when they
// had no Interpreter block to carry the mark yet: what was looked at then (the entry lists) may be
// kept and read during any later call. `take` answers whether the function was noted, and forgets
// it. An address that a freed function left noted only makes the function that takes it next write
// its entries at once.
void noteSeenBeforeFirstCall(const Object* fun);
bool takeSeenBeforeFirstCall(const Object* fun);
// The position of the last statement a call ran (cLine and nLine of its script object) is written
// into the script object only when something looks at it or changes it: engine code calls this
// before it reads or assigns those members directly (the class system calls it for every look at
// a script object's data).
void settleScript(Object* script);
void settlePositions();  // writes a pending position into its script, whichever it is
void settleStatement(Object* line);  // before a statement object's data is read or assigned
// Brings the parameter entries up to date, for engine code that reads their values.
void settleParams(const Value& fun);
int64_t runLineByName(const Value& line, bool debug);  // TScrLin:Run called as a message
void registerInterpreterMethods(ClassBuilder& funBuilder, ClassBuilder& lineBuilder);

// The error blocks the engine installs: one that breaks out with the error (ERRORHANDLER), and one
// that first lets calls of undefined functions reach the script functions of fun's script.
Value breakingHandler();
Value dispatchingHandler(const Value& fun);

// SCR_MACEVAL: trims, checks brackets and literals, compiles (and evaluates unless asBlock) under
// the breaking handler; NIL on failure, with the error reported to the script when one is given.
Value scrMacEval(const Value& expr, const Value& script, bool asBlock);

// Guarded evaluation of text (SCR_MACEVAL and the LOCAL initializers): answers false when it
// failed, with the error (if the break carried an object) reported to the script. With
// `dispatchFor` set to a function object, calls of script functions of its script work inside.
bool guardedEval(std::string_view text, const Value& script, bool asBlock, const Value& dispatchFor,
                 Value& result);

// ---- preprocessing (preprocess.cpp) ----

// PreProcess: the script text through the run time's preprocessor with the engine's rules, every
// output line led by the marker of its source line. Reports failures in the script's cError.
Value preprocess(const Value& script, const Value& text);
void registerPreprocessMethods(ClassBuilder& scriptBuilder);

// ---- compiled-script files (pcode.cpp) ----

// SavePCode and LoadPCode on TScript, GetPCode, NewPCode, AddPLine and PClose on TScrFun, GetPCode
// and NewPLine on TScrLin.
void registerPCodeMethods(ClassBuilder& scriptBuilder, ClassBuilder& funBuilder, ClassBuilder& lineBuilder);

// ---- errors (errors.cpp) ----

std::string errorText(const Value& error);   // SCR_GETERROR
void registerErrorMethods(ClassBuilder& b);

}  // namespace tarvel::engine
