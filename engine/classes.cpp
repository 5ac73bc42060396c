// The engine's three classes, TScript, TScrFun and TScrLin, declared to the run time's class system.
//
// Members are declared in the order the engine documents them and with their initial values; each
// engine file adds the methods it implements. Once a class exists, the slot of every member is read
// back from the class (a parent class may put its own data first), so C++ reaches members by index.
#include "internal.h"

namespace tarvel {

using namespace engine;

namespace {

uint32_t dataSlot(Class* cls, const char* name) {
  const Method* m = cls->lookup(intern(name));
  if (!m || m->kind != MethodKind::Data) corrupt(name);
  return m->index;
}

uint32_t classDataSlot(Class* cls, const char* name) {
  const Method* m = cls->lookup(intern(name));
  if (!m || m->kind != MethodKind::ClassData) corrupt(name);
  return m->index;
}

std::vector<Class*> rootParent() {
  Class* root = findClass("HBOBJECT");
  return root ? std::vector<Class*>{root} : std::vector<Class*>{};
}

Class* buildScript(ClassBuilder& b) {
  b.classData("aFunctions").classData("aPublics").classData("cPublics");
  b.data("oError")
      .data("aInclude")
      .data("aStaticFun")
      .data("aUserRules", newArray())
      .data("bCompile")
      .data("bRun")
      .data("cText", emptyString())
      .data("cLine", emptyString())
      .data("cError", emptyString())
      .data("cPPO")
      .data("cIncludePath")
      .data("nLine", num(0))
      .data("lPreprocess", lgc(false))
      .data("lCheckFunctionExists", lgc(true));
  // The position of the last statement run is written in when someone looks.
  b.settle(settleScript);
  registerScriptMethods(b);
  registerErrorMethods(b);
  registerPreprocessMethods(b);
  return b.create();
}

Class* buildFunction(ClassBuilder& b) {
  b.data("oScript").data("aWithObj");
  for (const char* name : {"aParams", "aLocals", "aStatics", "aLines", "aBlock", "aTry", "aTryFlow", "aIf", "aCase",
                           "aLoopFlow", "aExitFlow", "aIfFlow", "aLoopNext"})
    b.data(name);
  b.data("cName").data("cParams");
  for (const char* name : {"nWhile", "nFor", "nState"}) b.data(name, num(0), SCOPE_EXPORTED, "N");
  for (const char* name : {"lStatic", "lOnCode"}) b.data(name, lgc(false), SCOPE_EXPORTED, "L");
  b.data("xReturn");
  b.data("aFlowAside", Value(), SCOPE_HIDDEN).data("xInterpreter", Value(), SCOPE_HIDDEN);
  // A running call keeps xReturn, nState and aWithObj to itself until someone looks.
  b.settle(settleFunction);
  registerFunctionMethods(b);
  registerControlFlowMethods(b);
  return b.create();
}

Class* buildLine(ClassBuilder& b) {
  for (const char* name : {"oFunction", "oScript", "bLine", "cLine", "cCode", "nLine", "nOrder", "nStatement", "nJump"})
    b.data(name);
  // A statement whose position a script object is still to show must not change first.
  b.settle(settleStatement);
  registerStatementMethods(b);
  return b.create();
}

EngineClasses build() {
  EngineClasses c{};
  ClassBuilder sb("TSCRIPT", rootParent());
  ClassBuilder fb("TSCRFUN", rootParent());
  ClassBuilder lb("TSCRLIN", rootParent());
  registerPCodeMethods(sb, fb, lb);
  c.script = buildScript(sb);
  registerInterpreterMethods(fb, lb);
  c.fun = buildFunction(fb);
  c.line = buildLine(lb);

  // The slots the engine's constants name must be the ones the class system gave.
  bool agree = true;
  auto check = [&](Class* cls, const char* name, uint32_t slot) { agree = agree && dataSlot(cls, name) == slot; };
  auto checkClass = [&](Class* cls, const char* name, uint32_t slot) {
    agree = agree && classDataSlot(cls, name) == slot;
  };
  using S = ScriptSlots;
  using F = FunSlots;
  using L = LineSlots;
  Class* s = c.script;
  for (auto [name, slot] : {std::pair{"oError", S::oError}, {"aInclude", S::aInclude}, {"aStaticFun", S::aStaticFun},
                            {"aUserRules", S::aUserRules}, {"bCompile", S::bCompile}, {"bRun", S::bRun},
                            {"cText", S::cText}, {"cLine", S::cLine}, {"cError", S::cError}, {"cPPO", S::cPPO},
                            {"cIncludePath", S::cIncludePath}, {"nLine", S::nLine}, {"lPreprocess", S::lPreprocess},
                            {"lCheckFunctionExists", S::lCheckFunctionExists}})
    check(s, name, slot);
  for (auto [name, slot] : {std::pair{"aFunctions", S::aFunctions}, {"aPublics", S::aPublics}, {"cPublics", S::cPublics}})
    checkClass(s, name, slot);
  Class* f = c.fun;
  for (auto [name, slot] :
       {std::pair{"oScript", F::oScript}, {"aWithObj", F::aWithObj}, {"aParams", F::aParams}, {"aLocals", F::aLocals},
        {"aStatics", F::aStatics}, {"aLines", F::aLines}, {"aBlock", F::aBlock}, {"aTry", F::aTry},
        {"aTryFlow", F::aTryFlow}, {"aIf", F::aIf}, {"aCase", F::aCase}, {"aLoopFlow", F::aLoopFlow},
        {"aExitFlow", F::aExitFlow}, {"aIfFlow", F::aIfFlow}, {"aLoopNext", F::aLoopNext}, {"cName", F::cName},
        {"cParams", F::cParams}, {"nWhile", F::nWhile}, {"nFor", F::nFor}, {"nState", F::nState},
        {"lStatic", F::lStatic}, {"lOnCode", F::lOnCode}, {"xReturn", F::xReturn}, {"aFlowAside", F::aFlowAside},
        {"xInterpreter", F::xInterpreter}})
    check(f, name, slot);
  Class* l = c.line;
  for (auto [name, slot] : {std::pair{"oFunction", L::oFunction}, {"oScript", L::oScript}, {"bLine", L::bLine},
                            {"cLine", L::cLine}, {"cCode", L::cCode}, {"nLine", L::nLine}, {"nOrder", L::nOrder},
                            {"nStatement", L::nStatement}, {"nJump", L::nJump}})
    check(l, name, slot);
  if (!agree) corrupt("engine class layout");
  return c;
}

}  // namespace

namespace engine {

const EngineClasses* g_classes = nullptr;

const EngineClasses& buildClasses() {
  static const EngineClasses c = build();
  g_classes = &c;
  return c;
}

}  // namespace engine

Class* tscriptClass() { return classes().script; }
Class* tscrfunClass() { return classes().fun; }
Class* tscrlinClass() { return classes().line; }

// The class functions: TScript():New( ... ) and friends, as scripts write them.
TARVEL_FUNCTION(TSCRIPT) { return instantiate(classes().script); }
TARVEL_FUNCTION(TSCRFUN) { return instantiate(classes().fun); }
TARVEL_FUNCTION(TSCRLIN) { return instantiate(classes().line); }

}  // namespace tarvel
