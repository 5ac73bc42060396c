// The statement interpreter: TScrFun:Run creates a call's variables around its body, TScrFun:Call
// is the statement loop, TScrLin:Run executes one statement by kind and answers where to go next,
// and SCRERRORSYS, the error block during a call, carries calls between script functions, the
// quiet defaults (division by zero, NetErr) and TRY/CATCH.
//
// A script function calls another by name: the macro-compiled call finds no linked function of
// that name, and the run time hands it to the undefined-function handler installed here. When the
// error block in force is one of the engine's (which is exactly when SCRERRORSYS would run the
// script function for the error), the handler runs the function at once, so an ordinary call
// between script functions builds no error object; everything else raises the error and reaches
// SCRERRORSYS as usual. The lookup is cached on the called name's symbol and checked against the
// registries cheaply at every call. A called function whose only variables are its parameters runs
// through runPlainCall, runCall without the steps that such a call has nothing to do in (see
// plainShape).
//
// Engine-wide state, as the scripts see it: the enumeration index stack of running FOR and FOR EACH
// loops (SB_ENUMINDEX), the current WITH OBJECT target (SCRSETWITH) and the stack of activations.
// The TRY state belongs to each activation: one pending TRY per activation, so a called function's
// TRY never touches its caller's, and an error that abandons a called function is caught by the
// TRY its caller has pending (see catchFailedCall).
//
// What each call keeps for itself even though the function object is shared by recursive calls:
// xReturn, nState and its WITH array live in the call's activation, and the function object's
// members show them from the moment anything outside the statement loop looks (giveBack, through
// the class system's settle hook) until the call ends, when the members get back what they held.
// So a call that recursed still sees its own WITH OBJECT targets and returns its own result. The
// arguments of a call that passes every parameter, and the position of the last statement a call
// ran, likewise go into the entries and the script object when someone can see them (see
// flushParams and Position; docs/design.md tells the whole model).
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "internal.h"

namespace tarvel {

using namespace engine;

namespace {

const char* const kTryText = "Tarvel: Run-time Error inside a TRY-END block";

// How much stack nested script calls may take before the engine refuses to go deeper, measured
// from the outermost call: well inside the main thread's stack (the Windows build links a 32 MB
// one, Linux gives 8 MB). The run time's own limits on nested evaluation usually stop a runaway
// recursion first; this one keeps the engine safe whatever they are set to.
#ifdef _WIN32
constexpr uintptr_t kStackBudget = 24 * 1024 * 1024;
#else
constexpr uintptr_t kStackBudget = 6 * 1024 * 1024;
#endif
// The lowest position the stack may reach, worked out by the outermost call from its own.
uintptr_t g_stackFloor = 0;

inline void setStackFloor(const void* outermost) {
  uintptr_t at = reinterpret_cast<uintptr_t>(outermost);
  g_stackFloor = at > kStackBudget ? at - kStackBudget : 0;
}

inline bool stackExhausted(const void* here) { return reinterpret_cast<uintptr_t>(here) < g_stackFloor; }

// A counted pointer to a heap object: what a statement, the statement loop and a call keep alive
// whatever the statements assign, without the type tests of a Value.
template <class T>
class Held {
 public:
  Held() = default;
  explicit Held(T* p) : p_(p) {
    if (p_) p_->retain();
  }
  ~Held() {
    if (p_) p_->release();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  void hold(T* p) {
    if (p == p_) return;
    if (p) p->retain();
    if (p_) p_->release();
    p_ = p;
  }
  // hold() for a pointer known not to be null, without the test for the same pointer: the new
  // one is counted before the old one is let go of, so the same one stays held.
  [[gnu::always_inline]] void take(T* p) {
    p->retain();
    if (p_) p_->release();
    p_ = p;
  }
  T* get() const { return p_; }
  // Exchanges what the two hold, with no count changed.
  void swap(Held& other) { std::swap(p_, other.p_); }

 private:
  T* p_ = nullptr;
};

// Held for a scope, like Held, an object known to be there: counted without a test for null.
template <class T>
class Counted {
 public:
  explicit Counted(T* p) : p_(p) { p_->retain(); }
  ~Counted() { p_->release(); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  T* get() const { return p_; }

 private:
  T* p_;
};

// ---- activations ----

class Handler;

struct Activation {
  Activation(const Value& f, const Value& s, const EngineClasses& c)
      : fun(f), script(s), funData(f.asObject()->data), scriptData(s.asObject()->data), lineClass(c.line) {}
  const Value& fun;     // both held by the call that runs the activation
  const Value& script;
  // Their members and the statement class, found once per call.
  std::vector<Value>& funData;
  std::vector<Value>& scriptData;
  Class* const lineClass;
  static constexpr uint32_t oError = ScriptSlots::oError, xReturn = FunSlots::xReturn, nState = FunSlots::nState,
                            aWithObj = FunSlots::aWithObj;
  // What the members held before giveBack wrote the call's state into them; put back when the
  // call ends.
  struct Saved {
    Value result, state, withs;
  };
  // The members that start empty come first and together, so that making an activation clears
  // them in a few wide stores.
  int64_t tryOrder = 0;      // the pending TRY statement's order, 0 when none
  int64_t tryTarget = 0;     // its catch target
  int64_t caughtTarget = 0;  // an error was caught in the running statement: continue there
  int64_t falseExit = 0;     // the test just run left its chain for this statement
  // The call's own run state: xReturn, nState and aWithObj of the function object as the call
  // makes them, kept here while `inSlots` is false. The members then still hold what they held
  // when the call began; the first look at the object from outside the engine writes this state
  // into them (giveBack), and from then on the call works on the members themselves. An activation
  // that is not a call's own (a statement or a body run by name) works on the members throughout.
  int64_t state = 0;         // nState
  Value result;              // xReturn
  Held<Array> withs;         // the call's WITH array, made when first needed
  std::unique_ptr<Saved> saved;
  // Parameters: when the call left its arguments out of the entries, the arguments (see
  // flushParams).
  const Value* deferredArgs = nullptr;
  bool jumpNow = false;      // leave the running statement at once for caughtTarget
  bool leaving = false;      // the statement jumped out of its structure (EXIT, LOOP)
  bool inSlots = true;
  bool begun = false;        // the statement loop has begun: xReturn and nState were reset
  // Set where they start to matter (ActivationScope, runBody, LiveCall, runCall).
  size_t enumBase;
  size_t privateBase;           // the PRIVATE stack with the call's own variables
  Activation* outer;            // the activation running when this one started
  Frame* frame;                 // the call's frame, whose line follows the running statement
  const Handler* handler;  // of the function, while the call is its live one
  Activation* prevLive;    // the call of the same function that was live before
  // How many arguments the call took into its parameters (0 when it has none), and the entry list
  // and its count of writes for deferredArgs.
  size_t passed;
  Array* paramList;
  uint64_t writesAtStart;
};

Activation* g_top = nullptr;  // the running activation, linked to the ones it interrupted

// ---- enumeration index stack ----

struct EnumLevel {
  int64_t index;
  const Activation* owner;  // the loop's activation; nullptr for a level a script pushed itself
  int64_t first, last;      // the loop body (FOR + 1 .. NEXT): leaving it ends the level
};

// The levels with their count kept beside them: every call reads the count as it starts and ends,
// far more often than a FOR EACH changes it.
class EnumStack {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  EnumLevel& back() { return levels_[size_ - 1]; }
  void push_back(const EnumLevel& level) {
    levels_.push_back(level);
    ++size_;
  }
  void pop_back() {
    levels_.pop_back();
    --size_;
  }
  void resize(size_t n) {
    levels_.resize(n);
    size_ = n;
  }

 private:
  std::vector<EnumLevel> levels_;
  size_t size_ = 0;
};

constinit EnumStack g_enumStack;  // plain records: nothing to order at start-up
inline EnumStack& enumStack() { return g_enumStack; }

Value& currentWith() {
  static Value with;
  return with;
}

// ---- the engine's error blocks ----

enum class HandlerMode { Break, Dispatch, Interpreter };

// The code of the engine's error blocks. The block's captured[0] is the function object whose
// script the Dispatch and Interpreter modes serve. An Interpreter block is made once per function
// object and kept in its hidden member, which also caches the symbols of its variables.
class Handler final : public BlockCode {
 public:
  explicit Handler(HandlerMode mode) : mode(mode) { paramCount = 1; }
  Value run(Block& block, Args& args) const override;
  HandlerMode mode;

  struct alignas(32) Var {  // a power of two in size, so that counting them is a shift
    Value name;  // held, so the entry's name string cannot be replaced under the same address
    Symbol* symbol;
  };
  // The symbols of one list of variable entries. A call holds the list it declared its variables
  // from until it has taken them back; a call that finds the entries renamed makes a new list
  // rather than change one that a running call holds.
  struct VarList {
    std::vector<Var> vars;
    uint32_t users = 1;  // the handler's own reference and the calls running with it
  };
  class VarsHeld {
   public:
    explicit VarsHeld(VarList* list) : list_(list) { ++list_->users; }
    ~VarsHeld() { drop(list_); }
    VarsHeld(const VarsHeld&) = delete;
    VarsHeld& operator=(const VarsHeld&) = delete;
    const std::vector<Var>& operator*() const { return list_->vars; }

   private:
    VarList* list_;
  };
  static void drop(VarList* list) {
    if (--list->users == 0) delete list;
  }
  ~Handler() override {
    drop(params);
    drop(statics);
    drop(locals);
  }
  // Filled from the variable entries and the name; checked against them at every call.
  mutable VarList* params = new VarList;
  mutable VarList* statics = new VarList;
  mutable VarList* locals = new VarList;
  mutable Var name{Value(), nullptr};
  // The function's call whose state its members show (see Activation), nullptr when none runs.
  mutable Activation* live = nullptr;
  // The function object of an Interpreter block (captured[0]), compared at every call.
  const Object* owner = nullptr;
  // Parameter entries. Until someone outside the engine has looked at the function object, a call
  // that passes every parameter leaves its arguments out of the entries (nobody could see them
  // there) unless a call needs them, and a call of the usual shape leaves out the values its
  // parameters ended with too; see flushParams. `paramWrites` counts the calls that ended, each
  // of which wrote the entries at its end or left its values for them.
  mutable bool exposed = false;
  mutable uint64_t paramWrites = 0;
  // The values left for the entries by the latest call of the usual shape that ended, when they
  // are still to go in (`ended`): the block keeps them (see writeEnded) where the collector sees
  // them.
  // `endedFor` is the entry list they are kept for, nullptr until the next such call sets them up.
  mutable bool ended = false;
  mutable Array* endedFor = nullptr;
  // The Interpreter block of the handler, which owns it.
  Block* block = nullptr;
  // The usual shape (see plainShape), as checked when g_shapeStamp was `plainStamp`: the parameter
  // entry list and its length, whose names `params` holds the symbols of.
  mutable uint64_t plainStamp = 0;
  mutable Array* plainParams = nullptr;
  mutable size_t plainCount = 0;
};

// Moves on whenever engine code changes a function's variable entries or its name (functionShape-
// Changed); nothing else can while nobody outside the engine has seen the function object.
uint64_t g_shapeStamp = 1;

// Every Handler carries this mark in BlockCode::maker, which tells it from any other block's code
// with one comparison (every call between script functions asks).
const char kHandlerMark = 0;

inline const Handler* handlerOf(const Value& block) {
  if (!block.isBlock()) return nullptr;
  const BlockCode* code = block.asBlock()->code.get();
  return code && code->maker == &kHandlerMark ? static_cast<const Handler*>(code) : nullptr;
}

Value makeHandler(HandlerMode mode, const Value& fun) {
  static Symbol* owner = intern("SCRERRORSYS");
  auto handler = std::make_shared<Handler>(mode);
  handler->maker = &kHandlerMark;
  Handler* code = handler.get();
  auto* b = make<Block>(std::move(handler), owner);
  code->block = b;
  Value block = Value::block(b);
  b->captured.push_back(fun);
  return block;
}

// The symbol and the cell of oScrFun (see FunctionVar), made with the first Interpreter block.
Symbol* g_funSym = nullptr;
RefCell* g_funCell = nullptr;

void makeFunctionVar() {
  g_funSym = intern("OSCRFUN");
  g_funCell = newCell(Value());
  g_funCell->retain();
}

// The function's Interpreter block, made on first use.
[[gnu::noinline]] void makeInterpreter(const Value& fun, Value& kept) {
  // A block of another object (a clone's copy of the member) means entries that may be shared:
  // the new block treats them as seen; so does a look before the first call.
  bool seen = handlerOf(kept) != nullptr;
  if (takeSeenBeforeFirstCall(fun.asObject())) seen = true;
  if (!g_funSym) makeFunctionVar();
  kept = makeHandler(HandlerMode::Interpreter, fun);
  auto* h = static_cast<Handler*>(const_cast<BlockCode*>(kept.asBlock()->code.get()));
  h->owner = fun.asObject();
  h->exposed = seen;
}

inline const Value& interpreterBlock(const Value& fun) {
  Value& kept = slot(fun, FunSlots::xInterpreter);
  const Handler* h = handlerOf(kept);
  if (!h || h->owner != fun.asObject()) [[unlikely]]
    makeInterpreter(fun, kept);
  return kept;
}

// Puts a block in force for a scope, unless it already is (a recursive call finds its own block in
// force), and puts the earlier one back however the scope ends.
class ErrorBlockScope {
 public:
  explicit ErrorBlockScope(Block* block) {
    const Value& now = currentErrorBlock();
    if (now.isBlock() && now.asBlock() == block) [[likely]]
      return;
    new (&held_) Value(Value::block(block));
    exchangeErrorBlock(held_);
    put_ = true;
  }
  ~ErrorBlockScope() {
    if (!put_) [[likely]]
      return;
    exchangeErrorBlock(held_);
    held_.~Value();
  }
  ErrorBlockScope(const ErrorBlockScope&) = delete;
  ErrorBlockScope& operator=(const ErrorBlockScope&) = delete;

 private:
  bool put_ = false;  // the block was put in force: held_ lives
  union {
    Value held_;  // the block put in force, then the one it replaced
  };
};

// ---- the state of a call ----

// Writes the state of a call into its function object's members, which from then on are where
// the call keeps it, and keeps what they held for the end of the call.
[[gnu::noinline]] void giveBack(Activation& act) {
  if (act.inSlots) return;
  act.inSlots = true;
  std::vector<Value>& d = act.funData;
  act.saved = std::make_unique<Activation::Saved>();
  Activation::Saved& saved = *act.saved;
  if (!act.withs.get()) {
    Value made = newArray();
    act.withs.hold(made.asArray());
  }
  saved.withs = std::exchange(d[Activation::aWithObj], Value::array(act.withs.get()));
  saved.result = d[Activation::xReturn];
  saved.state = d[Activation::nState];
  if (act.begun) {
    d[Activation::xReturn] = std::move(act.result);
    setNumber(d[Activation::nState], act.state);
  }
}

// Puts back what the members held before the call wrote its state into them.
void restoreMembers(Activation& act) {
  if (!act.saved) return;
  std::vector<Value>& d = act.funData;
  Activation::Saved& saved = *act.saved;
  d[Activation::xReturn] = std::move(saved.result);
  d[Activation::nState] = std::move(saved.state);
  d[Activation::aWithObj] = std::move(saved.withs);
  act.saved.reset();
}

// ---- finding script functions by the called name ----

struct DispatchCache {
  uint64_t generation = 0;
  // What the answer was found from: the class of the function whose block was in force, its
  // script object, and the registry arrays with the ends of their items then (an end moves with
  // every change of the count). A hit recognises them by identity, so it needs no class or type
  // test: they passed one when the answer was made. An answer found when a registry was no array
  // is not kept (its generation is 0).
  Class* viaClass = nullptr;
  Value viaScript;
  Value statics, registry;
  const Value* staticsEnd = nullptr;
  const Value* registryEnd = nullptr;
  Value fun;
  // The Interpreter block of `fun` and its handler, once a call has made it (see rememberTarget):
  // the block is held here, so the handler stays; nothing but a settle, which marks the handler
  // exposed first, can take the block from the function.
  Value targetBlock;
  const Handler* target = nullptr;
};

inline const Value* itemsEnd(const Value& array) { return std::to_address(array.asArray()->items.end()); }

uint64_t g_generation = 1;

std::vector<std::unique_ptr<DispatchCache>>& caches() {
  static std::vector<std::unique_ptr<DispatchCache>> all;
  return all;
}

// GetFunction of the script of `via`, remembered on the name's symbol; nullptr when `via` is not a
// function object or its script has no function of that name.
[[gnu::noinline]] DispatchCache* lookupAndRemember(Symbol* name, const Value& via);

// The entry of the name's cache when it holds for a call from code of `via` (see lookup), or
// nullptr.
[[gnu::always_inline]] inline DispatchCache* cachedLookup(Symbol* name, const Value& via) {
  auto* cache = static_cast<DispatchCache*>(name->scriptFunction);
  if (cache && cache->generation == g_generation && via.isObject() && via.asObject()->cls == cache->viaClass) {
    const Value& script = slot(via, FunSlots::oScript);
    if (cache->viaScript.sameReference(script)) {
      const Value& statics = slot(script, ScriptSlots::aStaticFun);
      // The classes are built: the cache was made with them.
      const Value& registry = g_classes->script->classData[ScriptSlots::aFunctions];
      if (cache->statics.sameReference(statics) && cache->registry.sameReference(registry) &&
          cache->staticsEnd == itemsEnd(statics) && cache->registryEnd == itemsEnd(registry))
        return cache;
    }
  }
  return nullptr;
}

// The function a name calls from code of the function `via`, or nullptr; valid until the
// registries change. Any function of the same script finds the same answer.
inline const Value* lookup(Symbol* name, const Value& via) {
  if (DispatchCache* hit = cachedLookup(name, via)) [[likely]]
    return &hit->fun;
  DispatchCache* found = lookupAndRemember(name, via);
  return found ? &found->fun : nullptr;
}

// Keeps in the name's cache the Interpreter block and handler of the function it answers, once a
// call has made them, for the handler's short way (undefinedFunction).
[[gnu::noinline]] void rememberTarget(Symbol* name) {
  auto* cache = static_cast<DispatchCache*>(name->scriptFunction);
  if (!cache || cache->target || cache->generation != g_generation || !cache->fun.isObject()) return;
  Object* fun = cache->fun.asObject();
  if (fun->data.size() <= FunSlots::xInterpreter) return;
  const Value& block = fun->data[FunSlots::xInterpreter];
  const Handler* h = handlerOf(block);
  if (!h || h->owner != fun) return;
  cache->targetBlock = block;
  cache->target = h;
}

DispatchCache* lookupAndRemember(Symbol* name, const Value& via) {
  if (!isFun(via)) return nullptr;
  const Value& script = scriptOfFun(via);
  const Value& statics = slot(script, classes().s.aStaticFun);
  const Value& registry = classSlot(classes().s.aFunctions);
  auto* cache = static_cast<DispatchCache*>(name->scriptFunction);
  Value fun = getFunction(script, name->name);
  if (!isFun(fun)) return nullptr;
  if (!cache) {
    caches().push_back(std::make_unique<DispatchCache>());
    cache = caches().back().get();
    name->scriptFunction = cache;
  }
  cache->generation = g_generation;
  cache->viaClass = via.asObject()->cls;
  cache->viaScript = script;
  cache->statics = statics;
  cache->registry = registry;
  const bool arrays = statics.isArray() && registry.isArray();
  if (!arrays) cache->generation = 0;
  cache->staticsEnd = arrays ? itemsEnd(statics) : nullptr;
  cache->registryEnd = arrays ? itemsEnd(registry) : nullptr;
  cache->fun = std::move(fun);
  cache->target = nullptr;
  cache->targetBlock = Value();
  return cache;
}

// ---- TRY ----

Activation* topActivation() { return g_top; }

// The catch variable is the operand of the statement just before the catch target: the CATCH, or
// the END of a TRY without CATCH, whose operand is "".
void assignCatchVariable(const Activation& act, const Value& caught) {
  const Value& lines = slot(act.fun, classes().f.aLines);
  int64_t index = act.tryTarget - 2;
  if (!lines.isArray() || index < 0 || static_cast<size_t>(index) >= lines.asArray()->size()) return;
  const Value& line = lines.asArray()->items[static_cast<size_t>(index)];
  if (!isLine(line)) return;
  const std::string operand = text(slot(line, classes().l.cCode));
  std::string_view name = trim(operand);
  if (!name.empty()) Memvars::put(intern(name), caught);
}

// Takes the error into the pending TRY: the statement ends at the catch target.
void catchInTry(Activation& act, const Value& caught) {
  assignCatchVariable(act, caught);
  act.caughtTarget = act.tryTarget;
  act.tryOrder = act.tryTarget = 0;
  act.leaving = true;  // out of the loops inside the TRY body (see takeCaught)
}

// A script function called from a statement has failed (its error is in the script object): the
// TRY that the calling activation has pending catches it, as it would an error of the statement.
[[gnu::noinline]] bool catchFailedCall(const Object* handlerFun, const Value& script) {
  Activation* act = topActivation();
  if (!act || act->tryTarget <= 0 || !act->fun.isObject() || act->fun.asObject() != handlerFun) return false;
  const auto& S = classes().s;
  Value error = slot(script, S.oError);
  slot(script, S.oError) = Value();
  slot(script, S.cError) = emptyString();
  catchInTry(*act, error);
  return true;
}

void runCall(const Value& fun, const Value& script, const Value* args, int argc, const Value& body, const Value& self,
             Value& result);
// Six arguments, all in registers, and the handler's answer to give back: the handler that calls
// it ends in a jump to it and keeps nothing of its own around the call.
bool runPlainCall(const Value& fun, Value* args, int argc, Block* interpreter, Value& result, const Object* caller);

const Value g_nil;  // a NIL to lend by reference

// A value known to hold a counted object, held for a scope and let go of inline (the call path's
// ~Value, which the compiler keeps out of line, would cost a call for each).
class HeldObjectValue {
 public:
  // Copied word for word and counted directly: the value is known to be an object, so the copy
  // needs none of Value's tests of its type.
  explicit HeldObjectValue(const Value& v) {
    std::memcpy(static_cast<void*>(&v_), static_cast<const void*>(&v), sizeof(Value));
    v_.asHeap()->retain();
  }
  ~HeldObjectValue() { v_.asHeap()->release(); }
  HeldObjectValue(const HeldObjectValue&) = delete;
  HeldObjectValue& operator=(const HeldObjectValue&) = delete;
  const Value& get() const { return v_; }

 private:
  union {
    Value v_;
  };
};

inline Handler::VarList* symbolsOf(Handler::VarList*& cached, const Array* entries);

// The symbol a call's frame names the function by, refreshed when the function's name has changed.
inline Symbol* nameSymbol(const Handler* h, const Value& name) {
  if (!h->name.symbol || !h->name.name.sameReference(name)) [[unlikely]]
    h->name = {name, intern(name.isString() ? name.asString() : "TSCRFUN")};
  return h->name.symbol;
}

// Checks the shape of a function whose Interpreter block is `h` and records it with the stamp.
[[gnu::noinline]] bool checkPlainShape(const Handler* h, const std::vector<Value>& data) {
  const Value& params = data[FunSlots::aParams];
  const Value& statics = data[FunSlots::aStatics];
  const Value& locals = data[FunSlots::aLocals];
  if (!params.isArray() || !statics.isArray() || !locals.isArray()) return false;
  if (!statics.asArray()->items.empty() || !locals.asArray()->items.empty()) return false;
  Array* list = params.asArray();
  symbolsOf(h->params, list);
  nameSymbol(h, data[FunSlots::cName]);
  h->plainParams = list;
  h->plainCount = list->items.size();
  h->plainStamp = g_shapeStamp;
  h->endedFor = nullptr;  // the next call that leaves values out sets them up for the list now
  return true;
}

// Whether a call of `fun` with `argc` arguments has the usual shape, which runPlainCall runs: the
// function's Interpreter block made, no STATICs or LOCALs, an argument for every parameter, no
// body block, and entries nobody outside the engine has seen. The shape is checked again only
// when engine code has changed some function's entries or name since it was last checked.
[[gnu::always_inline]] inline bool plainShape(const Value& fun, int argc, Block*& interpreter) {
  const std::vector<Value>& data = fun.asObject()->data;
  const Value& block = data[FunSlots::xInterpreter];
  const Handler* h = handlerOf(block);
  if (!h || h->owner != fun.asObject() || h->exposed) [[unlikely]]
    return false;
  if (h->plainStamp != g_shapeStamp && !checkPlainShape(h, data)) [[unlikely]]
    return false;
  if (argc < 0 || static_cast<size_t>(argc) < h->plainCount) [[unlikely]]
    return false;
  interpreter = block.asBlock();
  return true;
}

// Runs a script function for a call by name from code running under one of the engine's blocks,
// into the caller's NIL `result`. `handlerFun` is the function whose block is in force; only its
// identity is used, after the call.
[[gnu::always_inline]] inline void callScriptFunction(const Value& found, Value* args, int argc,
                                                      const Object* handlerFun, HandlerMode mode, Value& result) {
  // Both held while it runs, whatever the statements do to the members and the registries.
  const HeldObjectValue target(found);
  // A call by name has no body block and no object.
  Block* interpreter;
  const bool plain = plainShape(target.get(), argc, interpreter);
  // The engine's classes are built: the caller found `found` to be a function object. One that
  // nobody outside the engine has seen (a call of the usual shape) has the script it was made
  // with.
  const Value& scriptNow = target.get().asObject()->data[FunSlots::oScript];
  if (!plain && !isA(scriptNow, g_classes->script)) [[unlikely]]
    corruptScript();
  constexpr uint32_t oError = ScriptSlots::oError;
  // After an error nothing more runs: the pending error stays the one reported.
  if (!slot(scriptNow, oError).isNil()) return;
  const HeldObjectValue script(scriptNow);
  if (plain) [[likely]]
    runPlainCall(target.get(), args, argc, interpreter, result, nullptr);
  else
    runCall(target.get(), script.get(), args, argc, g_nil, g_nil, result);
  if (mode == HandlerMode::Interpreter && !slot(script.get(), oError).isNil()) [[unlikely]] {
    if (catchFailedCall(handlerFun, script.get())) result = Value::string(kTryText);
  }
}

// The undefined-function handler for every call but the usual one from a statement.
[[gnu::noinline]] bool callByName(Symbol* name, Value* args, int argc, Value& result) {
  const Value& block = currentErrorBlock();
  const Handler* h = handlerOf(block);
  // Every engine block captures its function (makeHandler), so captured[0] is there.
  if (!h || h->mode == HandlerMode::Break) return false;
  // The block's function is read only until the called one starts, which is held for its run: the
  // error block and the registries may change meanwhile.
  const Value& fun = block.asBlock()->captured[0];
  const Value* found = lookup(name, fun);
  if (!found) return false;
  callScriptFunction(*found, args, argc, fun.asObject(), h->mode, result);
  rememberTarget(name);
  return true;
}

// A call by name that no native function answers. The usual one, from a statement of a script
// function to a function of the usual shape that its cache knows, goes straight on to
// runPlainCall, which holds what it runs; any other takes callByName.
//
// Nothing on its way is a call but the last, so that it keeps nothing in registers of its own: the
// error block not made yet, a cache that misses and a shape to check again go the other way too.
bool undefinedFunction(Symbol* name, Value* args, int argc, Value& result) {
  const Value* block = error_detail::g_blockSlot;
  const Handler* h = block ? handlerOf(*block) : nullptr;
  if (!h || h->mode != HandlerMode::Interpreter) [[unlikely]]
    return callByName(name, args, argc, result);
  const Value& fun = block->asBlock()->captured[0];
  const DispatchCache* hit = cachedLookup(name, fun);
  if (!hit || !hit->target) [[unlikely]]
    return callByName(name, args, argc, result);
  // The usual shape (see plainShape), of a handler known to be the function's own.
  const Handler* target = hit->target;
  if (target->exposed || target->plainStamp != g_shapeStamp || argc < 0 ||
      static_cast<size_t>(argc) < target->plainCount) [[unlikely]]
    return callByName(name, args, argc, result);
  // A function nobody outside the engine has seen has the script it was made with. After an error
  // nothing more runs: the pending error stays the one reported.
  const Value& found = hit->fun;
  if (!slot(found.asObject()->data[FunSlots::oScript], ScriptSlots::oError).isNil()) [[unlikely]]
    return true;
  return runPlainCall(found, args, argc, target->block, result, fun.asObject());
}

struct InstallHandler {
  InstallHandler() { setUndefinedFunctionHandler(undefinedFunction); }
} g_installHandler;

// SCRERRORSYS( e, oFunction ): what an error raised during a call becomes.
Value scrErrorSys(const Value& e, const Value& fun, HandlerMode mode) {
  if (!e.isObject()) throw BreakException{e};
  ErrorView v = ErrorView::of(e);
  if (v.genCode == EG_NOFUNC && isFun(fun)) {
    Value target = getFunction(scriptOfFun(fun), v.operation);
    if (isFun(target)) {
      const Value& a = v.args;
      std::vector<Value> args = a.isArray() ? a.asArray()->items : std::vector<Value>();
      Value result;
      callScriptFunction(target, args.data(), static_cast<int>(args.size()), fun.asObject(), mode, result);
      return result;
    }
  }
  if (mode == HandlerMode::Interpreter) {
    bool canDefault = getData(e, "CANDEFAULT").asLogical();
    if (v.genCode == EG_ZERODIV) return Value::integer(0);
    if ((v.genCode == EG_OPEN && v.osCode == 32 && canDefault) || (v.genCode == EG_APPENDLOCK && canDefault)) {
      netErrFlag() = true;
      return Value::logical(false);
    }
    Activation* act = topActivation();
    if (act && act->fun.sameReference(fun) && act->tryTarget > 0) {
      catchInTry(*act, e);
      // Only an error that takes a substitute may go on with the TRY text as its value; for any
      // other the statement ends here.
      if (getData(e, "CANSUBSTITUTE").asLogical()) return Value::string(kTryText);
      act->jumpNow = true;
    }
  }
  throw BreakException{e};
}

Value Handler::run(Block& block, Args& args) const {
  if (mode == HandlerMode::Break) throw BreakException{args[1]};
  Value fun = block.captured.empty() ? Value() : block.captured[0];
  return scrErrorSys(args[1], fun, mode);
}

// ---- variables of a call ----

// The symbols of an entry list, refreshed when an entry's name is not the one cached.
[[gnu::noinline]] void refreshSymbols(Handler::VarList*& cached, const Array* entries) {
  if (cached->users > 1) {  // a running call declared its variables from it: it stays as it is
    auto* fresh = new Handler::VarList{cached->vars};
    Handler::drop(cached);
    cached = fresh;
  }
  std::vector<Handler::Var>& vars = cached->vars;
  const auto& items = entries->items;
  if (vars.size() != items.size()) vars.assign(items.size(), {Value(), nullptr});
  for (size_t i = 0; i < items.size(); ++i) {
    const Value& e = items[i];
    if (!e.isArray() || e.asArray()->items.size() < 5) corrupt("variable entry");
    const Value& name = e.asArray()->items[0];
    if (vars[i].name.sameReference(name) && vars[i].symbol) continue;
    if (!name.isString()) corrupt("variable entry");
    vars[i] = {name, intern(name.asString())};
  }
}

inline Handler::VarList* symbolsOf(Handler::VarList*& cached, const Array* entries) {
  const auto& items = entries->items;
  const auto& vars = cached->vars;
  if (items.empty() && vars.empty()) return cached;
  bool same = vars.size() == items.size();
  for (size_t i = 0; same && i < items.size(); ++i) {
    const Value& e = items[i];
    same = e.isArray() && e.asArray()->items.size() >= 5 && vars[i].symbol &&
           vars[i].name.sameReference(e.asArray()->items[0]);
  }
  if (!same) [[unlikely]]
    refreshSymbols(cached, entries);
  return cached;
}

// The LOCAL or PRIVATE statement that declares a variable, for the error of its initializer.
Value declaringLine(const Value& fun, std::string_view name) {
  const Value& lines = slot(fun, classes().f.aLines);
  if (!lines.isArray()) return Value();
  for (const Value& line : lines.asArray()->items) {
    if (!isLine(line) || slot(line, classes().l.nStatement).asInteger() != K_LOCAL) continue;
    for (const std::string& item : line2List(text(slot(line, classes().l.cCode)), Value(), ',')) {
      std::string_view n = trim(item);
      n = n.substr(0, std::min(n.find(":="), n.find('[')));
      if (upper(trim(n)) == name) return line;
    }
  }
  return Value();
}

// Records an error of a call's variables, unless one is pending, and puts the position of the
// declaration of the variable `name` with it when `atDeclaration` (and the declaration is found).
void reportVariableError(const Value& fun, const Value& script, const ErrorInfo& info, std::string_view name,
                         bool atDeclaration) {
  const auto& S = classes().s;
  if (slot(script, S.oError).isNil()) slot(script, S.oError) = makeError(info);
  if (!hasError(script)) setCError(script, errorText(slot(script, S.oError)));
  Value line = atDeclaration ? declaringLine(fun, name) : Value();
  if (isLine(line)) {
    settleScript(script.asObject());
    slot(script, S.nLine) = slot(line, classes().l.nLine);
    slot(script, S.cLine) = slot(line, classes().l.cLine);
  }
}

// A LOCAL initializer failed: the call reports it with the declaration's line and does not run.
// A script function that the initializer called and that failed has recorded its own position.
void reportInitializer(const Value& fun, const Value& script, std::string_view name, bool ownError) {
  ErrorInfo info;
  info.genCode = EG_SYNTAX;
  info.subSystem = "TSCRIPT";
  info.subCode = 2;
  info.description = "LOCAL initializer failed";
  info.operation = std::string(name);
  reportVariableError(fun, script, info, name, ownError);
}

// Code run while a call was creating its variables took away entries that it had still to create
// (`member` names the list): the call cannot go on, and does not run.
void reportChangedEntries(const Value& fun, const Value& script, std::string_view member, std::string_view name) {
  ErrorInfo info;
  info.genCode = EG_CORRUPTION;
  info.subSystem = "TSCRIPT";
  info.subCode = 5;
  info.description = "Variable entries changed while the call was creating its variables";
  info.operation = std::string(member);
  reportVariableError(fun, script, info, name, slot(script, classes().s.oError).isNil());
}

// ---- running statements ----

// An error is pending in the script: the statement loop stops without running more.
constexpr int64_t kAbandon = -1;

bool truth(const Value& v) { return conditionTrue(v, "IF"); }

// A number the engine keeps in a member (order, kind, jump): an integer as the compiler stores it,
// anything else read the careful way.
inline int64_t memberNumber(const Value& v) {
  if (v.isInteger()) [[likely]]
    return v.asInteger();
  return v.isNumeric() ? v.asInteger() : 0;
}

int64_t jumpTarget(const Value& jump) { return memberNumber(jump); }

// A statement's block runs as code of the script function itself, in the function's frame (so
// ProcName() names the function and PCount() counts its arguments), without the frame of a
// codeblock call. Like a call, a statement takes away the PRIVATE variables it created (which it
// does by assigning to an undeclared name): the statement loop pops them after each statement.
//
// Whatever the statement assigns, its block lives until it returns.
[[gnu::always_inline]] inline Value evalLineBlock(const Value& block) {
  if (!block.isBlock()) [[unlikely]]
    return Value();
  const Counted<Block> hold(block.asBlock());
  const BlockCode& code = *hold.get()->code;
  return code.runStatement(code, *hold.get());
}

// A statement whose value nobody reads.
[[gnu::always_inline]] inline void execLineBlock(const Value& block) {
  if (!block.isBlock()) [[unlikely]]
    return;
  const Counted<Block> hold(block.asBlock());
  const BlockCode& code = *hold.get()->code;
  code.execStatement(code, *hold.get());
}

const Value& loopBlock(const Value& blocks, size_t i) {
  if (!blocks.isArray() || blocks.asArray()->size() < 3) corrupt("BLINE");
  return blocks.asArray()->items[i];
}

// xReturn of the call, wherever the call keeps it.
[[gnu::always_inline]] inline void setResult(Activation& act, Value&& v) {
  if (act.inSlots) [[unlikely]] {
    act.funData[act.xReturn] = std::move(v);
  } else if (act.result.isNil()) [[likely]] {
    // Moved word for word into a NIL, which holds nothing to let go of.
    std::memcpy(static_cast<void*>(&act.result), static_cast<const void*>(&v), sizeof(Value));
    new (&v) Value();
  } else {
    act.result.swap(v);  // the old result goes with v
  }
}

// The step hook, asked before a statement when one is set; false ends the function with NIL.
[[gnu::noinline]] bool stepHookAllows(Object& line, Activation& act) {
  const Value held = Value::object(&line);
  Value hookArgs[2] = {held, line.data[LineSlots::nLine]};
  Value go = evalBlock(act.scriptData[classes().s.bRun], hookArgs, 2);
  if (go.isLogical() && !go.asLogical()) {
    setResult(act, Value());
    return false;
  }
  return true;
}

// Records the kind of the statement just run. setNumber would do, but it works out the width of
// any number; a kind is small, so its width is the usual one, and the statement loop, which writes
// a different kind at almost every statement, is spared the test.
inline void setKind(Value& target, int64_t kind) {
  if (!target.isInteger() || target.asInteger() != kind) target = Value::integer(kind, 10);
}

// The kind of the statement just run, wherever the call keeps it.
[[gnu::always_inline]] inline void recordKind(Activation& act, int64_t kind) {
  if (!act.inSlots) [[likely]]
    act.state = kind;
  else
    setKind(act.funData[act.nState], kind);
}

// An ENDIF does nothing but record itself as the statement just run. The statement loop without
// the step hook passes over one that a false IF jumps to, here, when another statement follows it
// (the last one is run, for the position it leaves) and no error is pending (which the ENDIF would
// have stopped at): the step to the next statement comes out the same, without the work of taking
// a statement. Answers where to go on.
[[gnu::always_inline]] inline int64_t passEndIf(Activation& act, const Array* list, int64_t next) {
  constexpr LineSlots L;
  const auto& items = list->items;
  if (static_cast<uint64_t>(next) - 1 >= items.size()) return next;
  const Value& v = items[static_cast<size_t>(next - 1)];
  if (!v.isObject() || v.asObject()->cls != act.lineClass) return next;
  const std::vector<Value>& d = v.asObject()->data;
  const Value& kind = d[L.nStatement];
  const Value& order = d[L.nOrder];
  if (!kind.isInteger() || kind.asInteger() != K_ENDIF || !order.isInteger()) return next;
  const int64_t after = order.asInteger() + 1;
  if (static_cast<uint64_t>(after) - 1 >= items.size()) return next;
  if (!act.scriptData[act.oError].isNil()) return next;
  act.falseExit = 0;
  recordKind(act, K_ENDIF);
  return after;
}

// One statement, held by the caller while it runs, when no error is pending in the script. The
// statement loop without the step hook gives its list, for passEndIf.
[[gnu::always_inline]] inline int64_t runCheckedLine(Object& line, bool debug, Activation& act,
                                                     const Array* list = nullptr) {
  if (debug && !stepHookAllows(line, act)) return 0;
  constexpr LineSlots L;
  std::vector<Value>& d = line.data;
  const int64_t order = memberNumber(d[L.nOrder]);
  const int64_t kind = memberNumber(d[L.nStatement]);
  const int64_t falseExit = act.falseExit;
  act.falseExit = 0;
  int64_t next = order + 1;
  // The commonest kinds are told apart by comparisons, which the processor predicts from the
  // statements before better than it predicts the table jump of the switch; the rest go there.
  if (kind == K_IF) {
    if (!truth(evalLineBlock(d[L.bLine]))) {
      next = jumpTarget(d[L.nJump]);
      act.falseExit = next;
      // A DO CASE is an IF that goes on to its first CASE, the next statement, never an ENDIF.
      if (list && next != order + 1) [[likely]] {
        recordKind(act, K_IF);
        return passEndIf(act, list, next);
      }
    }
  } else if (kind == K_RETURN) {
    // Made apart and moved in: a look at the function while the statement runs takes the
    // activation's result to the members (giveBack).
    setResult(act, evalLineBlock(d[L.bLine]));
    next = 0;
  } else if (kind == K_EXPR) {
    execLineBlock(d[L.bLine]);
  } else if (kind == K_ENDIF) {
  } else if (kind == K_NEXT) {
    if (truth(evalLineBlock(d[L.bLine]))) {
      next = jumpTarget(d[L.nJump]);
    } else if (!enumStack().empty()) {
      enumStack().pop_back();
    }
  } else switch (kind) {
    case K_ELSEIF: {
      const Value& jump = d[L.nJump];
      if (!jump.isArray() || jump.asArray()->size() < 2) corrupt("NJUMP");
      int64_t onFalse = jumpTarget(jump.asArray()->items[0]), end = jumpTarget(jump.asArray()->items[1]);
      if (falseExit != order) {
        next = end;  // the branch before it ran to its end
      } else if (!truth(evalLineBlock(d[L.bLine]))) {
        next = onFalse ? onFalse : end;
        if (onFalse) act.falseExit = onFalse;
      }
      break;
    }
    case K_WHILE:
      if (!truth(evalLineBlock(d[L.bLine]))) next = jumpTarget(d[L.nJump]);
      break;
    case K_ENDDO:
    case K_ELSE:
      next = jumpTarget(d[L.nJump]);
      break;
    case K_EXIT:
    case K_LOOP:
      next = jumpTarget(d[L.nJump]);
      act.leaving = true;
      break;
    case K_FOR: {
      const Value blocks = d[L.bLine];
      evalLineBlock(loopBlock(blocks, 0));
      int64_t after = jumpTarget(d[L.nJump]);
      enumStack().push_back({1, &act, order + 1, after - 1});
      if (!truth(evalLineBlock(loopBlock(blocks, 2)))) {
        if (!enumStack().empty()) enumStack().pop_back();
        next = after;
      }
      break;
    }
    case K_TRY:
      act.tryOrder = order;
      act.tryTarget = jumpTarget(d[L.nJump]);
      if (act.tryTarget <= 0) act.tryOrder = act.tryTarget = 0;
      break;
    case K_ENDTRY:
      act.tryOrder = act.tryTarget = 0;
      break;
    case K_CATCH:
      act.tryOrder = act.tryTarget = 0;
      next = jumpTarget(d[L.nJump]);
      break;
    default:
      break;
  }
  recordKind(act, kind);
  return next;
}

// One statement, or kAbandon when an error is pending in the script.
[[gnu::always_inline]] inline int64_t runLine(Object& line, bool debug, Activation& act) {
  if (!act.scriptData[act.oError].isNil()) return kAbandon;
  return runCheckedLine(line, debug, act);
}

// After a statement in which an error was caught, execution goes on at the catch target.
inline int64_t takeCaught(Activation& act, int64_t next) {
  if (act.caughtTarget <= 0) return next;
  next = act.caughtTarget;
  act.caughtTarget = 0;
  return next;
}

// Control leaves loops and a pending TRY by any jump out of their bodies, not only by their ends.
inline void leaveStructures(Activation& act, int64_t next) {
  auto& levels = enumStack();
  while (levels.size() > act.enumBase && levels.back().owner == &act &&
         (next < levels.back().first || next > levels.back().last))
    levels.pop_back();
  if (act.tryTarget > 0 && (next <= act.tryOrder || next >= act.tryTarget)) act.tryOrder = act.tryTarget = 0;
}

struct ActivationScope {
  Activation& act;
  explicit ActivationScope(Activation& a) : act(a) {
    act.enumBase = enumStack().size();
    act.privateBase = Memvars::privateHeight();
    act.outer = g_top;
    g_top = &act;
  }
  [[gnu::always_inline]] ~ActivationScope() {
    g_top = act.outer;
    if (enumStack().size() > act.enumBase) enumStack().resize(act.enumBase);
  }
};

// What a BREAK with something other than an error object becomes outside a TRY.
Value breakError(const Value& value) {
  ErrorInfo info;
  info.genCode = EG_UNSUPPORTED;
  info.subSystem = "TSCRIPT";
  info.subCode = 3;
  info.description = "BREAK outside of a TRY block";
  info.operation = "BREAK";
  info.args = arrayOf({value});
  return makeError(info);
}

Value tooDeepError(const Value& fun) {
  ErrorInfo info;
  info.genCode = EG_LIMIT;
  info.subSystem = "TSCRIPT";
  info.subCode = 4;
  info.description = "Too many nested calls of script functions";
  info.operation = text(slot(fun, classes().f.cName));
  return makeError(info);
}

// A BREAK reached the statement loop. Answers true when the loop goes on at act.caughtTarget
// (an error that takes no substitute, or a BREAK in the TRY body, whose value goes to the catch
// variable); otherwise the error is recorded with the statement's position and the call ends.
[[gnu::noinline]] bool recoverBreak(Activation& act, const Value& broken, const Object* line) {
  if (act.jumpNow || (act.caughtTarget == 0 && act.tryTarget > 0)) {
    if (!act.jumpNow) catchInTry(act, broken);
    act.jumpNow = false;
    return true;
  }
  const auto& S = classes().s;
  Value& oError = slot(act.script, S.oError);
  if (oError.isNil()) {
    Value e = broken.isObject() ? broken : breakError(broken);
    if (line) {
      settleScript(act.script.asObject());
      slot(act.script, S.cLine) = line->data[classes().l.cLine];
      slot(act.script, S.nLine) = line->data[classes().l.nLine];
    }
    oError = e;
    setCError(act.script, errorText(e));
  }
  return false;
}

[[gnu::noinline]] Value refuseTooDeep(const Value& fun, const Value& script) {
  Value e = tooDeepError(fun);
  slot(script, classes().s.oError) = e;
  setCError(script, errorText(e));
  return Value();
}

// A member of the statement list as a statement object, or the corrupt-member error.
inline Object* lineAt(const Array* list, int64_t next, const Activation& act) {
  const Value& v = list->items[static_cast<size_t>(next - 1)];
  if (!v.isObject() || (v.asObject()->cls != act.lineClass && !isLine(v))) corrupt("ALINES");
  return v.asObject();
}

// Runs statements from `next` on; answers false when the call was abandoned.
// With the step hook set (kDebug) and without, each its own loop.
template <bool kDebug>
bool runStatements(Activation& act, const Array* list, Held<Object>& line, int64_t next) {
  for (;;) {
    try {
      // One comparison for both ends: a `next` below 1 wraps past the size.
      while (static_cast<uint64_t>(next) - 1 < list->items.size()) {
        line.take(lineAt(list, next, act));
        act.frame->line = static_cast<int>(memberNumber(line.get()->data[LineSlots::nLine]));
        const Array* withList = act.withs.get();
        if (withList && !withList->items.empty()) currentWith() = withList->items.back();
        // An error pending in the script abandons the call (the statement before created no
        // PRIVATE that is still there).
        if (!act.scriptData[act.oError].isNil()) [[unlikely]]
          return false;
        next = runCheckedLine(*line.get(), kDebug, act, kDebug ? nullptr : list);
        if (Memvars::privateHeight() > act.privateBase) Memvars::popPrivates(act.privateBase);
        // Only EXIT and LOOP jump out of a loop or a pending TRY of this activation. Going on to the
        // next statement never does, since a loop's body ends with its NEXT and a TRY body with its
        // CATCH or END, which close their structures themselves; the jumps of IF, CASE, ELSE and the
        // loops' own ends stay inside the structures around them, which nest; RETURN and the step
        // hook's stop end the call, whose end closes everything it opened. A caught error leaves
        // them too.
        if (act.leaving) [[unlikely]] {
          act.leaving = false;
          next = takeCaught(act, next);
          leaveStructures(act, next);
        }
      }
      return true;
    } catch (BreakException& b) {
      if (Memvars::privateHeight() > act.privateBase) Memvars::popPrivates(act.privateBase);
      if (!recoverBreak(act, b.value, line.get())) return false;
      next = act.caughtTarget;
      act.caughtTarget = 0;
      act.leaving = false;
      leaveStructures(act, next);
    }
  }
}

// Assigns only when the value is not already the same one.
inline void copyMember(Value& target, const Value& v) {
  if (!target.sameReference(v)) target = v;
}

// The statement whose cLine and nLine a script object is to show: the last one run by a call that
// ended normally. Written into the script object when someone looks (settleScript).
struct Position {
  Held<Object> script;
  Held<Object> line;
};
Position g_position;

[[gnu::noinline]] void writePosition() {
  Object* script = g_position.script.get();
  Object* line = g_position.line.get();
  if (!script) return;
  const Held<Object> keepScript(script), keepLine(line);
  g_position.script.hold(nullptr);
  g_position.line.hold(nullptr);
  copyMember(script->data[ScriptSlots::cLine], line->data[LineSlots::cLine]);
  copyMember(script->data[ScriptSlots::nLine], line->data[LineSlots::nLine]);
}

// The position takes the statement `line` holds; `line` gets the one it replaces.
inline void setPosition(const Value& script, Held<Object>& line) {
  if (g_position.script.get() != script.asObject()) [[unlikely]] {
    writePosition();  // another script's position goes in first
    g_position.script.hold(script.asObject());
  }
  g_position.line.swap(line);
}

const Value* const g_empty = &emptyString();

// xReturn and nState start empty as the statement loop begins. A call's own activation that nothing
// has looked at yet starts so already (runPlainCall sets only `begun`).
inline void beginRun(Activation& act) {
  if (act.inSlots) {
    std::vector<Value>& data = act.funData;
    if (!data[FunSlots::xReturn].isNil()) data[FunSlots::xReturn] = Value();
    setNumber(data[FunSlots::nState], 0);
  } else if (!act.result.isNil()) {
    act.result = Value();
  }
  act.state = 0;
  act.begun = true;
}

// The statement loop of one call. `interpreter` is the function's Interpreter block, the error
// block while the statements run; `frame` is the call's frame, whose line follows the running
// statement. The call's result is left where the call keeps it (resultOf). The caller has begun
// the activation (beginRun), and the engine's classes are built.
void runBody(Activation& act, Block* interpreter, Frame& frame);

// runBody when no evaluation is under way: the statements' entries measure the stack against the
// floor of the one this begins.
[[gnu::noinline]] void runBodyMeasured(Activation& act, Block* interpreter, Frame& frame) {
  const EvaluationScope evaluation;
  runBody(act, interpreter, frame);
}

void runBody(Activation& act, Block* interpreter, Frame& frame) {
  constexpr FunSlots F;
  constexpr ScriptSlots S;
  if (!evaluationUnderWay()) [[unlikely]] {
    runBodyMeasured(act, interpreter, frame);
    return;
  }
  std::vector<Value>& data = act.funData;
  std::vector<Value>& scriptData = act.scriptData;
  setLogical(data[F.lOnCode], false);
  if (scriptData[S.oError].isNil()) copyMember(scriptData[S.cError], *g_empty);
  if (!g_top) setStackFloor(&act);
  if (stackExhausted(&act)) [[unlikely]] {
    refuseTooDeep(act.fun, act.script);
    return;
  }
  ErrorBlockScope errorBlock(interpreter);
  const Counted<Array> list(arrayIn(data[F.aLines], "ALINES"));
  ActivationScope scope(act);
  act.frame = &frame;
  Held<Object> line;  // the statement running, or the last one run
  bool completed = scriptData[S.bRun].isNil() ? runStatements<false>(act, list.get(), line, 1)
                                               : runStatements<true>(act, list.get(), line, 1);
  if (!completed) {
    setResult(act, Value());
  } else if (line.get() && scriptData[S.oError].isNil()) {
    setPosition(act.script, line);
  }
}

// The call's xReturn.
inline Value resultOf(const Activation& act) {
  return act.inSlots ? act.funData[Activation::xReturn] : act.result;
}


// The variable entry at index i of a list, or nullptr when the list no longer has one there (the
// statements and the initializers may change a list and its entries in any way).
inline Array* entryAt(const Array* list, size_t i) {
  if (i >= list->items.size()) return nullptr;
  const Value& e = list->items[i];
  return e.isArray() && e.asArray()->items.size() >= 5 ? e.asArray() : nullptr;
}

// Creates the LOCAL variables of a call, in order, each from its initializer evaluated now.
// Answers false when an initializer failed, or when one took away entries that the call had still
// to create: the error is then in the script object.
[[gnu::noinline]] bool createLocals(const Value& fun, const Value& script, Array* localList,
                                   const std::vector<Handler::Var>& localSyms, const Value& self) {
  static Symbol* selfSym = intern("SELF");
  bool failed = false;
  for (size_t i = 0; i < localSyms.size(); ++i) {
    Array* entry = entryAt(localList, i);
    if (entry && !failed && !isEmptyText(entry->items[4])) {
      // Evaluated anew at every call, where script functions can be called as in any statement.
      Value value;
      const std::string written = text(entry->items[4]);
      std::string_view init = trim(written);
      bool ok = chkSyntax(init, script) && guardedEval(init, script, false, fun, value);
      entry = entryAt(localList, i);
      if (entry && (!ok || !slot(script, classes().s.oError).isNil())) {
        failed = true;
        reportInitializer(fun, script, localSyms[i].name.asString(), !ok);
        value = Value();
      }
      if (entry) entry->items[2] = std::move(value);
    }
    if (!entry) {
      reportChangedEntries(fun, script, "ALOCALS", localSyms[i].name.asString());
      return false;
    }
    // A copy of an array, nested arrays copied too; one that holds itself gives a copy that does.
    const Value& initial = entry->items[2];
    Value copy = initial.isArray() ? rtl::cloneDeep(initial) : initial;
    entry->items[1] = copy;
    bool isSelf = localSyms[i].symbol == selfSym && !self.isNil();
    Memvars::declarePrivate(localSyms[i].symbol, isSelf ? self : copy);
  }
  return !failed;
}

// Whether a variable of the call is still its own by name: not when the statements renamed its
// entry and a nested call went by the new name, since what the name names now belongs to someone
// else.
inline bool ownsVariable(const Symbol* s, uint32_t owner) { return s->memvar && s->memvarOwner == owner; }

// The value a variable of the call ends it with, and NIL in its place; a name that is no longer the
// call's own is left alone.
inline bool takeBack(Symbol* s, Value* into, uint32_t owner) {
  if (!ownsVariable(s, owner)) return false;
  // Moved by hand: the compiler keeps Value's assignments out of line here.
  Value last(std::move(s->memvar->value));
  if (into) into->swap(last);
  return true;
}

// takeBack of a variable known to be the call's own, into `into`, whose old value goes.
[[gnu::always_inline]] inline void takeBackOwned(Symbol* s, Value& into) {
  Value& cell = s->memvar->value;
  Value old(std::move(into));
  // Moved word for word: `into` is empty now, and the cell is left NIL.
  std::memcpy(static_cast<void*>(&into), static_cast<const void*>(&cell), sizeof(Value));
  new (&cell) Value();
}

// The current-value element of a variable entry, or nullptr when a statement broke the entry.
inline Value* entryValue(const Value& entry) {
  if (!entry.isArray() || entry.asArray()->items.size() < 2) [[unlikely]]
    return nullptr;
  return &entry.asArray()->items[1];
}

// oScrFun: every call declares it, so it is one shared cell, made once and kept, that each call
// rebinds for its length (shallow binding). It is found and scoped like a PRIVATE of the call. A
// recursive call finds the cell already holding its function, and changes only whose it is.
class FunctionVar {
 public:
  // `owner` is Memvars::currentOwner(), as the call's own variables have it.
  [[gnu::always_inline]] FunctionVar(const Value& fun, uint32_t owner) : fun_(fun) {
    Symbol* sym = g_funSym;
    RefCell* cell = g_funCell;
    prevOwner_ = sym->memvarOwner;
    if (sym->memvar == cell && cell->value.isObject() && cell->value.asObject() == fun.asObject()) [[likely]] {
      sym->memvarOwner = owner;
      return;
    }
    scoped_.emplace(sym, cell, fun);
  }
  [[gnu::always_inline]] ~FunctionVar() {
    if (scoped_) return;  // its own destructor puts everything back
    Symbol* sym = g_funSym;
    RefCell* cell = g_funCell;
    // What the scope assigned to the variable goes; the cell held this same function before.
    if (!cell->value.isObject() || cell->value.asObject() != fun_.asObject()) [[unlikely]]
      cell->value = fun_;
    if (sym->memvar == cell) sym->memvarOwner = prevOwner_;
  }
  FunctionVar(const FunctionVar&) = delete;
  FunctionVar& operator=(const FunctionVar&) = delete;

 private:
  const Value& fun_;
  uint32_t prevOwner_;
  std::optional<ScopedPrivate> scoped_;
};

// Makes a call the live one of its function for its length: the call whose state the function
// object's members show when someone looks. At its end the members get back what they held.
class LiveCall {
 public:
  LiveCall(Activation& act, const Handler* handler) : act_(act) {
    act.handler = handler;
    act.prevLive = handler->live;
    handler->live = &act;
  }
  void end() {
    if (ended_) return;
    ended_ = true;  // kept here, where the compiler sees it, rather than in the activation
    act_.handler->live = act_.prevLive;
    if (act_.saved) [[unlikely]]
      restoreMembers(act_);
  }
  ~LiveCall() { end(); }
  LiveCall(const LiveCall&) = delete;
  LiveCall& operator=(const LiveCall&) = delete;

 private:
  Activation& act_;
  bool ended_ = false;
};

// The values a call of the usual shape left for the entries, when it ended, stay with its
// Interpreter block until they go in: captured[1] holds the entry list they are for, and the
// values follow from captured[2] on, one for each parameter.
constexpr size_t kEndedList = 1, kEndedValues = 2;

// Writes into the entries the values that the latest call of the usual shape left for them.
void writeEnded(const Handler* h) {
  h->ended = false;
  std::vector<Value>& kept = h->block->captured;
  if (kept.size() <= kEndedList || !kept[kEndedList].isArray()) return;
  const auto& entries = kept[kEndedList].asArray()->items;
  for (size_t i = kEndedValues; i < kept.size() && i - kEndedValues < entries.size(); ++i)
    if (Value* entry = entryValue(entries[i - kEndedValues])) *entry = std::move(kept[i]);
}

// Writes into the parameter entries what a call would have written there by now had every call
// written its arguments at its start and its parameters' values at its end: the arguments of the
// latest call that took arguments, when nothing has written the entries since that call began
// (the latest call that took arguments either wrote them, or left them out and passed every
// parameter, so what earlier calls left out is covered by it); otherwise the values the latest
// call that ended left for them, if it left them out. Whoever writes the entries itself while
// values are left out puts those in first (with this function), so that they are never the older.
[[gnu::noinline]] void flushParams(const Handler* h) {
  for (Activation* a = h->live; a; a = a->prevLive) {
    if (a->passed == 0) continue;
    if (a->deferredArgs && h->paramWrites == a->writesAtStart) {
      h->ended = false;  // left by a call that ended before this one began
      auto& entries = a->paramList->items;
      for (size_t i = 0; i < a->passed && i < entries.size(); ++i) {
        const Value& e = entries[i];
        const Value& arg = a->deferredArgs[i];
        // An argument by reference was written as the call began.
        if (!arg.isRef() && e.isArray() && e.asArray()->items.size() >= 2) e.asArray()->items[1] = arg;
      }
      a->deferredArgs = nullptr;
      return;
    }
    a->deferredArgs = nullptr;
    break;
  }
  if (h->ended) writeEnded(h);
}

// Makes the Interpreter block keep the values that calls of the usual shape leave for the entries
// of `list`, which has `count` of them. Values left for another list go into it first.
[[gnu::noinline]] void keepEndedFor(const Handler* h, Array* list, size_t count) {
  if (h->ended) writeEnded(h);
  std::vector<Value>& kept = h->block->captured;
  kept.resize(kEndedValues + count);
  kept[kEndedList] = Value::array(list);
  h->endedFor = list;
}

// The end of a call that writes its parameters' entries: each of the first `count` gets what its
// parameter ended with, and the caller's variable of an argument passed by reference gets it too.
// A name that is no longer the call's own is left alone (see takeBack).
template <class Vars>
void writeBackParams(const Vars& params, Array* paramList, const Value* args, size_t count, uint32_t owner) {
  for (size_t i = 0; i < count; ++i) {
    Value* entry = i < paramList->items.size() ? entryValue(paramList->items[i]) : nullptr;
    if (!args[i].isRef()) [[likely]] {
      takeBack(params[i], entry, owner);
      continue;
    }
    Value last;
    if (!takeBack(params[i], &last, owner)) continue;
    args[i].asRef()->value = last;
    if (entry) *entry = std::move(last);
  }
}

// An entry list and the symbols its variables are declared by, held for the call when there is
// anything to declare.
class CallVars {
 public:
  CallVars(Handler::VarList*& cached, Array* list) : list_(list) {
    if (list->items.empty() && cached->vars.empty()) return;
    vars_ = symbolsOf(cached, list);
    ++vars_->users;
    list_->retain();
    syms_ = vars_->vars.data();
    n_ = vars_->vars.size();
  }
  ~CallVars() {
    if (!vars_) return;
    Handler::drop(vars_);
    list_->release();
  }
  CallVars(const CallVars&) = delete;
  CallVars& operator=(const CallVars&) = delete;
  size_t size() const { return n_; }
  Symbol* operator[](size_t i) const { return syms_[i].symbol; }
  const std::vector<Handler::Var>& all() const { return vars_->vars; }
  Array* list() const { return list_; }

 private:
  Array* list_;
  Handler::VarList* vars_ = nullptr;
  const Handler::Var* syms_ = nullptr;
  size_t n_ = 0;
};

// TScrFun:Run for a function of `script` (which the caller holds).
void runCall(const Value& fun, const Value& script, const Value* args, int argc, const Value& body,
             const Value& self, Value& result) {
  constexpr FunSlots F;
  const Held<Block> interpreter(interpreterBlock(fun).asBlock());
  const Handler* handler = static_cast<const Handler*>(interpreter.get()->code.get());
  std::vector<Value>& data = fun.asObject()->data;
  // The entry arrays stay alive while the call runs, whatever the statements assign to the members.
  // The symbols the call declares its variables by, and takes them back by, stay the same whatever
  // a nested call finds in the entries meanwhile.
  const CallVars params(handler->params, arrayIn(data[F.aParams], "APARAMS"));
  const CallVars statics(handler->statics, arrayIn(data[F.aStatics], "ASTATICS"));
  const CallVars locals(handler->locals, arrayIn(data[F.aLocals], "ALOCALS"));
  Array* paramList = params.list();

  // The call's own run state is kept in its activation (see Activation) from here on, and shown in
  // the members when someone looks; a body block runs on the members themselves.
  Activation act(fun, script, classes());
  act.inSlots = false;
  const size_t paramCount = params.size();
  const size_t passed = std::min(static_cast<size_t>(argc < 0 ? 0 : argc), paramCount);
  act.passed = passed;
  if (passed == paramCount && !handler->exposed && !body.isBlock()) [[likely]] {
    // Every parameter takes its argument: the entries need them only once someone can look.
    act.deferredArgs = args;
    act.paramList = paramList;
    act.writesAtStart = handler->paramWrites;
  } else if (paramCount > 0) {
    // The other parameters read their entries; values left out go in before these are written.
    if (passed < paramCount || handler->ended) flushParams(handler);
    for (size_t i = 0; i < passed; ++i) paramList->items[i].asArray()->items[1] = args[i].deref();
  }
  LiveCall live(act, handler);
  if (body.isBlock()) [[unlikely]]
    giveBack(act);

  FrameGuard frame(nameSymbol(handler, data[F.cName]), const_cast<Value*>(args), argc);
  const uint32_t owner = Memvars::currentOwner();  // of the call's variables
  const size_t privates = Memvars::privateHeight();

  for (size_t i = 0; i < passed; ++i) {
    const Value& arg = args[i];
    if (!arg.isRef()) [[likely]] {
      Memvars::declarePrivateQuick(params[i], arg, owner);
      continue;
    }
    // Taken at the start, as the caller's variable is then.
    Value now = arg.deref();
    if (act.deferredArgs) paramList->items[i].asArray()->items[1] = now;
    Memvars::declarePrivate(params[i], std::move(now));
  }
  for (size_t i = passed; i < paramCount; ++i)
    Memvars::declarePrivate(params[i], paramList->items[i].asArray()->items[1]);
  for (size_t i = 0; i < statics.size(); ++i)
    Memvars::declarePrivateQuick(statics[i], statics.list()->items[i].asArray()->items[1], owner);
  bool ready = locals.size() == 0 || createLocals(fun, script, locals.list(), locals.all(), self);

  {
    const FunctionVar funVar(fun, owner);
    if (!ready) {
      setResult(act, Value());
    } else if (body.isBlock()) {
      Value arg = fun;
      evalBlock(body, &arg, 1);
      result = std::move(data[F.xReturn]);
    } else {
      beginRun(act);
      runBody(act, interpreter.get(), frame.frame());
      Value made = resultOf(act);
      result.swap(made);
    }
  }

  // The entry lists may have shrunk: an entry no longer there keeps nothing.
  Array* staticList = statics.list();
  for (size_t i = 0; i < statics.size() && i < staticList->items.size(); ++i)
    takeBack(statics[i], entryValue(staticList->items[i]), owner);
  if (passed > 0) {
    // The entries now hold what the parameters ended with; nothing is left out of them any more.
    if (handler->ended) flushParams(handler);
    act.deferredArgs = nullptr;
    ++handler->paramWrites;
    writeBackParams(params, paramList, args, passed, owner);
  }
  for (size_t i = 0; i < locals.size(); ++i) takeBack(locals[i], nullptr, owner);

  live.end();
  // What the frame would give back as it goes, given back here by the quick way.
  if (Memvars::privateHeight() > privates) Memvars::popPrivatesQuick(privates);
}

// The entry list and its symbols, held for a call of the usual shape.
class PlainVars {
 public:
  PlainVars(Handler::VarList* vars, Array* list) : vars_(vars), list_(list) {
    ++vars_->users;
    list_->retain();
  }
  ~PlainVars() {
    Handler::drop(vars_);
    list_->release();
  }
  PlainVars(const PlainVars&) = delete;
  PlainVars& operator=(const PlainVars&) = delete;
  Symbol* operator[](size_t i) const { return vars_->vars.data()[i].symbol; }

 private:
  Handler::VarList* vars_;
  Array* list_;
};

// The end of a call of the usual shape that passed an argument by reference or whose parameter a
// nested call renamed: the entries get what the parameters ended with now, as runCall writes them.
[[gnu::noinline]] void endParams(Activation& act, const Handler* handler, const PlainVars& params, Value* args,
                                 size_t paramCount, uint32_t owner) {
  flushParams(handler);  // the entries first show what they would before this end
  act.deferredArgs = nullptr;
  ++handler->paramWrites;
  writeBackParams(params, act.paramList, args, paramCount, owner);
}

// The call itself, whose frame and variables are gone when it returns.
[[gnu::always_inline]] inline void runPlainBody(const Value& fun, const Value& script, Value* args, int argc,
                                                Block* block, Value& result) {
  const Counted<Block> interpreter(block);
  const Handler* handler = static_cast<const Handler*>(block->code.get());
  Array* paramList = handler->plainParams;  // as the shape check found it
  // The shape check found the symbols current; a nested call that finds the entries renamed makes
  // itself a new list rather than change this one.
  const PlainVars params(handler->params, paramList);
  const size_t paramCount = handler->plainCount;

  Activation act(fun, script, *g_classes);  // built: the function has its Interpreter block
  act.inSlots = false;
  act.passed = paramCount;
  act.deferredArgs = args;
  act.paramList = paramList;
  act.writesAtStart = handler->paramWrites;
  LiveCall live(act, handler);

  FrameGuard frame(handler->name.symbol, args, argc);  // the name as the shape check found it
  const uint32_t owner = Memvars::currentOwner();
  const size_t privates = Memvars::privateHeight();
  bool byRef = false;
  for (size_t i = 0; i < paramCount; ++i) {
    const Value& arg = args[i];
    if (!arg.isRef()) [[likely]] {
      Memvars::declarePrivateQuick(params[i], arg, owner);
      continue;
    }
    byRef = true;
    Value now = arg.deref();
    paramList->items[i].asArray()->items[1] = now;
    Memvars::declarePrivate(params[i], std::move(now));
  }
  {
    const FunctionVar funVar(fun, owner);
    act.begun = true;  // fresh: xReturn and nState are empty (see beginRun)
    runBody(act, interpreter.get(), frame.frame());
    // Into the caller's NIL, which holds nothing to let go of.
    if (!act.inSlots) [[likely]]
      new (&result) Value(std::move(act.result));
    else
      new (&result) Value(act.funData[Activation::xReturn]);
  }

  if (paramCount > 0) {
    size_t owned = 0;
    do {
      if (!ownsVariable(params[owned], owner)) [[unlikely]]
        break;
    } while (++owned < paramCount);
    // Once someone outside the engine has seen the function, whoever did may keep the entry lists
    // and read them without a look: the values go in now, as the call ends.
    if (owned == paramCount && !byRef && !handler->exposed) [[likely]] {
      // The values the parameters ended with are left for the entries (see flushParams).
      ++handler->paramWrites;
      if (handler->endedFor != paramList) [[unlikely]]
        keepEndedFor(handler, paramList, paramCount);
      Value* kept = block->captured.data() + kEndedValues;
      size_t i = 0;
      do {
        takeBackOwned(params[i], kept[i]);
      } while (++i < paramCount);
      handler->ended = true;
    } else {
      endParams(act, handler, params, args, paramCount, owner);
    }
  }

  live.end();
  Memvars::popPrivatesQuick(privates);
}

// runCall for a call of the usual shape (see plainShape): every parameter takes its argument and
// leaves it out of the entries, and there are no STATICs, LOCALs or body block to see to.
//
// `fun` may lie in a dispatch cache, which a change of the registries rewrites: the function and its
// script are held, and read from here, until the call has ended. A failed call from a statement of
// `caller` goes to the TRY that its running call has pending, if any (callScriptFunction sees to
// that itself, and gives nullptr).
bool runPlainCall(const Value& fun, Value* args, int argc, Block* block, Value& result, const Object* caller) {
  const HeldObjectValue target(fun);
  const HeldObjectValue script(target.get().asObject()->data[FunSlots::oScript]);
  runPlainBody(target.get(), script.get(), args, argc, block, result);
  if (caller && !slot(script.get(), ScriptSlots::oError).isNil()) [[unlikely]] {
    if (catchFailedCall(caller, script.get())) result = Value::string(kTryText);
  }
  return true;
}

}  // namespace

namespace engine {

Value breakingHandler() {
  static const Value block = makeHandler(HandlerMode::Break, Value());
  return block;
}

Value dispatchingHandler(const Value& fun) { return makeHandler(HandlerMode::Dispatch, fun); }

void functionShapeChanged() { ++g_shapeStamp; }

void registryChanged() {
  ++g_generation;
  for (auto& c : caches()) *c = DispatchCache{};
}

Value callBody(const Value& fun) {
  const Value script = scriptOfFun(fun);
  const Value interpreter = interpreterBlock(fun);
  // Run by name, the statement loop works on the members themselves, and leaves them as it ends.
  settleFunction(fun.asObject());
  Activation act(fun, script, classes());
  const Value& withs = act.funData[FunSlots::aWithObj];
  if (withs.isArray()) act.withs.hold(withs.asArray());
  beginRun(act);
  runBody(act, interpreter.asBlock(), Vm::get().top());
  return resultOf(act);
}

void settleFunction(Object* fun) {
  if (fun->data.size() <= FunSlots::xInterpreter) return;
  const Handler* h = handlerOf(fun->data[FunSlots::xInterpreter]);
  if (!h || h->owner != fun) {
    noteSeenBeforeFirstCall(fun);
    return;
  }
  // Whoever looks may keep what it finds (the entry lists): from now on every call writes its
  // arguments into the entries.
  if (!h->exposed) {
    flushParams(h);
    h->exposed = true;
  }
  if (h->live) giveBack(*h->live);
}

void settlePositions() { writePosition(); }

void settleStatement(Object* line) {
  if (g_position.line.get() == line) [[unlikely]]
    writePosition();
}

void settleScript(Object* script) {
  if (g_position.script.get() == script) [[unlikely]]
    writePosition();
}

void settleParams(const Value& fun) {
  if (!fun.isObject() || fun.asObject()->data.size() <= FunSlots::xInterpreter) return;
  const Handler* h = handlerOf(fun.asObject()->data[FunSlots::xInterpreter]);
  if (h && h->owner == fun.asObject()) flushParams(h);
}

Value runFunction(const Value& fun, const Value* args, int argc, const Value& body, const Value& self,
                  bool keepError) {
  const Value script = scriptOfFun(fun);
  if (!keepError) slot(script, classes().s.oError) = Value();
  Value result;
  runCall(fun, script, args, argc, body, self, result);
  return result;
}

}  // namespace engine

namespace {

// ---- methods ----

Value runMethod(const Value& self, Args& args) {
  Value list = args[1];
  std::vector<Value> items = list.isArray() ? list.asArray()->items : std::vector<Value>();
  return runFunction(self, items.data(), static_cast<int>(items.size()), args[2], args[3], args.logical(4));
}

Value callMethod(const Value& self, Args&) { return callBody(self); }

// A value of the listing as text: numbers without blanks, a jump pair as { false, end }.
std::string listingText(const Value& v) {
  if (v.isNumeric()) return std::string(trim(numberToString(v)));
  if (v.isArray()) {
    std::string out = "{";
    for (size_t i = 0; i < v.asArray()->size(); ++i) out += (i ? ", " : " ") + listingText(v.asArray()->items[i]);
    return out + " }";
  }
  return displayText(v);
}

// The listing of the compiled function, to the debug output: the framework's LOGDEBUG when it is
// linked in, standard error otherwise.
Value debugMethod(const Value& self, Args&) {
  const auto& L = classes().l;
  static Symbol* logDebug = intern("LOGDEBUG");
  auto emit = [&](std::vector<Value> parts) {
    if (logDebug->function) {
      callFunction(logDebug, parts.data(), static_cast<int>(parts.size()));
      return;
    }
    std::string line;
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? " " : "") + listingText(parts[i]);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  emit({Value::string("Order * C\xf3" "digo * Statement * nJump")});
  const Value lines = slot(self, classes().f.aLines);
  if (!lines.isArray()) return Value();
  for (const Value& line : std::vector<Value>(lines.asArray()->items)) {
    if (!isLine(line)) continue;
    const Value& kind = slot(line, L.nStatement);
    emit({slot(line, L.nOrder),
          Value::string(" * " + text(slot(line, L.cLine)) + " * " + getScrToken(kind.isNumeric() ? kind.asInteger() : 0) +
                        " * "),
          slot(line, L.nJump)});
  }
  return Value();
}

Value lineRunMethod(const Value& self, Args& args) { return num(runLineByName(self, args.logical(1))); }

}  // namespace

namespace engine {

int64_t runLineByName(const Value& line, bool debug) {
  if (!line.isObject() || !isLine(line)) corrupt("TSCRLIN");
  const EvaluationScope evaluation;  // for the statement's entry (see runBody)
  const Value held = line;
  const Value fun = funOfLine(held);
  settleFunction(fun.asObject());
  Activation* top = topActivation();
  if (top && top->fun.sameReference(fun)) {
    int64_t next = runLine(*held.asObject(), debug, *top);
    return next == kAbandon ? 0 : takeCaught(*top, next);
  }
  const Value script = scriptOfFun(fun);
  Activation act(fun, script, classes());
  ActivationScope scope(act);
  int64_t next = runLine(*held.asObject(), debug, act);
  if (next == kAbandon) throw BreakException{slot(act.script, classes().s.oError)};
  return takeCaught(act, next);
}

void registerInterpreterMethods(ClassBuilder& funBuilder, ClassBuilder& lineBuilder) {
  funBuilder.method("Run", runMethod).method("Call", callMethod).method("Debug", debugMethod);
  lineBuilder.method("Run", lineRunMethod);
}

}  // namespace engine

// SB_ENUMINDEX( [n] ): the position of the innermost FOR EACH, and the stack's own operations.
TARVEL_FUNCTION(SB_ENUMINDEX) {
  auto& levels = enumStack();
  const Value& n = args[1];
  if (n.isNil()) return levels.empty() ? Value() : num(levels.back().index);
  if (!n.isNumeric()) return n;
  int64_t op = n.asInteger();
  if (n.asDouble() != static_cast<double>(op)) return n;
  switch (op) {
    case 0:
      levels.push_back({1, nullptr, 0, 0});
      return num(1);
    case -1: {
      if (levels.empty()) return Value();
      int64_t index = levels.back().index;
      levels.pop_back();
      return num(index + 1);
    }
    case 1:
      if (levels.empty()) return Value();
      return num(++levels.back().index);
    default:
      return n;
  }
}

// SCR_FOREACHPOS( xContainer, nPos ): the element at a position of a string, array or hash.
TARVEL_FUNCTION(SCR_FOREACHPOS) {
  const Value& c = args[1];
  int64_t pos = args.integer(2, 0);
  if (c.isString()) {
    if (pos < 1 || static_cast<uint64_t>(pos) > c.length()) return emptyString();
    return Value::string(c.asString().substr(static_cast<size_t>(pos - 1), 1));
  }
  if (c.isArray()) {
    if (pos < 1 || static_cast<uint64_t>(pos) > c.asArray()->size()) return Value();
    return c.asArray()->items[static_cast<size_t>(pos - 1)];
  }
  if (c.isHash()) {  // by position, as FOR EACH walks a hash's values
    if (pos < 1 || static_cast<uint64_t>(pos) > c.asHash()->size()) return Value();
    return c.asHash()->at(static_cast<size_t>(pos - 1)).second;
  }
  return opIndex(c, args[2]);
}

// SCRSETWITH( [xObject] ): the current WITH OBJECT target, set first when an argument is given.
TARVEL_FUNCTION(SCRSETWITH) {
  if (args.count() >= 1) currentWith() = args[1];
  return currentWith();
}

}  // namespace tarvel
