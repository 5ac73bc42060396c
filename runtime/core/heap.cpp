// Heap objects and the cycle collector (trial deletion; see heap.h for the idea).
#include "heap.h"

#include "vm.h"

namespace tarvel {

namespace {
HeapObject* g_first = nullptr;  // every live heap object, newest first
Finalizer g_finalizer = nullptr;
std::exception_ptr g_finalizerError;
size_t g_live = 0;
bool g_collecting = false;
}  // namespace

class Collector {
 public:
  static void link(HeapObject* o) {
    o->gcNext_ = g_first;
    if (g_first) g_first->gcPrev_ = o;
    g_first = o;
    ++g_live;
  }
  static void unlink(HeapObject* o) {
    if (o->gcPrev_) o->gcPrev_->gcNext_ = o->gcNext_;
    else if (g_first == o) g_first = o->gcNext_;
    if (o->gcNext_) o->gcNext_->gcPrev_ = o->gcPrev_;
    o->gcPrev_ = o->gcNext_ = nullptr;
    --g_live;
  }

  // The pool of variable cells. A pooled cell stays on the collector's list, held by the pool (one
  // reference, no value), so taking one and giving it back is a few stores; liveHeapObjects() leaves
  // the pool out.
  static RefCell* takeCell() {
    if (g_spareCells.empty()) return nullptr;
    RefCell* c = g_spareCells.back();
    g_spareCells.pop_back();
    c->refs_ = 0;
    return c;
  }
  static void giveCell(RefCell* c) { g_spareCells.push_back(c); }
  static void freeSpareCells() {
    for (RefCell* c : g_spareCells) delete c;
    g_spareCells.clear();
  }
  static size_t spareCount() { return g_spareCells.size(); }

  static std::vector<RefCell*> g_spareCells;

  static size_t collect() {
    if (g_collecting) return 0;
    g_collecting = true;
    // 1. Start every object's trial count at its real count.
    for (HeapObject* o = g_first; o; o = o->gcNext_) {
      o->gcRefs_ = o->refs_;
      o->gcReachable_ = false;
    }
    // 2. Subtract the references heap objects hold on each other.
    auto inner = [](const Value& v) {
      if (v.isHeapOrRef()) --v.asHeap()->gcRefs_;
    };
    for (HeapObject* o = g_first; o; o = o->gcNext_) o->visitChildren(inner);
    // 3. Whatever is still referenced is held from outside; mark everything reachable from it.
    std::vector<HeapObject*> stack;
    for (HeapObject* o = g_first; o; o = o->gcNext_)
      if (o->gcRefs_ > 0 && !o->gcReachable_) {
        o->gcReachable_ = true;
        stack.push_back(o);
      }
    auto mark = [&stack](const Value& v) {
      if (v.isHeapOrRef() && !v.asHeap()->gcReachable_) {
        v.asHeap()->gcReachable_ = true;
        stack.push_back(v.asHeap());
      }
    };
    while (!stack.empty()) {
      HeapObject* o = stack.back();
      stack.pop_back();
      o->visitChildren(mark);
    }
    // 4. The rest is garbage held only by cycles: keep each alive while all of them drop their
    //    children, then free them.
    std::vector<HeapObject*> garbage;
    bool finalizable = false;
    for (HeapObject* o = g_first; o; o = o->gcNext_)
      if (!o->gcReachable_) {
        garbage.push_back(o);
        finalizable = finalizable || o->finalize_;
      }
    // 5. Destructors run first, on whole objects, and may bring any of the garbage back to life:
    //    run them with the garbage held, let it go, and collect again from the start (the objects
    //    whose destructor ran are then ordinary garbage).
    if (finalizable && g_finalizer) {
      for (HeapObject* o : garbage) o->retain();
      g_collecting = false;
      for (HeapObject* o : garbage)
        if (o->finalize_) {
          o->finalize_ = false;
          g_finalizer(static_cast<Object*>(o));
        }
      for (HeapObject* o : garbage) o->release();
      return collect();
    }
    for (HeapObject* o : garbage) o->retain();
    for (HeapObject* o : garbage) o->clearChildren();
    for (HeapObject* o : garbage) o->release();
    g_collecting = false;
    return garbage.size();
  }
};

std::vector<RefCell*> Collector::g_spareCells;

namespace {
// Enough for deep recursion to reuse its cells; more than that goes back to the allocator.
constexpr size_t kMaxSpareCells = 4096;
bool g_poolClosed = false;  // at exit: cells given back after the pool was emptied are freed
struct SpareCellsAtExit {
  ~SpareCellsAtExit() {
    Collector::freeSpareCells();
    g_poolClosed = true;
  }
} g_spareCellsAtExit;
}  // namespace

RefCell* newCell(Value v) {
  if (RefCell* c = Collector::takeCell()) {
    c->value = std::move(v);
    return c;
  }
  return new RefCell(std::move(v));
}

void recycleCell(RefCell* cell) {
  cell->value = Value();  // may free what the variable held, which never reaches this cell
  if (Collector::spareCount() >= kMaxSpareCells || g_collecting || g_poolClosed) {
    cell->release();
    return;
  }
  Collector::giveCell(cell);
}

HeapObject::HeapObject() { Collector::link(this); }
HeapObject::~HeapObject() { Collector::unlink(this); }

void setFinalizer(Finalizer f) { g_finalizer = f; }

bool g_finalizerFailed = false;

void deferFinalizerError(std::exception_ptr e) {
  if (!g_finalizerError) g_finalizerError = std::move(e);  // the first one is the one to report
  g_finalizerFailed = true;
}

void rethrowFinalizerError() {
  std::exception_ptr e = std::move(g_finalizerError);
  g_finalizerError = nullptr;
  g_finalizerFailed = false;
  std::rethrow_exception(e);
}

// Runs the destructor of an object whose count just reached zero; answers whether it may be freed.
bool HeapObject::finalize() {
  finalize_ = false;
  if (!g_finalizer) return true;
  refs_ = 1;
  g_finalizer(static_cast<Object*>(this));
  return --refs_ == 0;
}
// Freeing an object frees what only it held, which can be a chain a million arrays deep. Past a
// modest depth the rest is queued and freed by the outermost call, so the C++ stack stays flat.
void HeapObject::destroy() {
  if (finalize_ && !finalize()) [[unlikely]]
    return;
  static int depth = 0;
  static std::vector<HeapObject*> pending;
  if (depth >= 64) {
    pending.push_back(this);
    return;
  }
  ++depth;
  delete this;
  if (depth == 1) {
    while (!pending.empty()) {
      HeapObject* o = pending.back();
      pending.pop_back();
      delete o;
    }
  }
  --depth;
}

void Array::visitChildren(const std::function<void(const Value&)>& visit) const {
  for (const Value& v : items)
    if (v.isHeapOrRef()) visit(v);
}
void RefCell::visitChildren(const std::function<void(const Value&)>& visit) const {
  if (value.isHeapOrRef()) visit(value);
}
void Block::visitChildren(const std::function<void(const Value&)>& visit) const {
  for (const Value& v : captured)
    if (v.isHeapOrRef()) visit(v);
}
void Object::visitChildren(const std::function<void(const Value&)>& visit) const {
  for (const Value& v : data)
    if (v.isHeapOrRef()) visit(v);
}

namespace {
class NativeBlockCode final : public BlockCode {
 public:
  explicit NativeBlockCode(std::function<Value(Args&)> fn, int params) : fn_(std::move(fn)) {
    paramCount = params;
  }
  Value run(Block&, Args& args) const override { return fn_(args); }

 private:
  std::function<Value(Args&)> fn_;
};
}  // namespace

Value nativeBlock(std::function<Value(Args&)> fn, int paramCount) {
  auto code = std::make_shared<NativeBlockCode>(std::move(fn), paramCount);
  Symbol* owner = Vm::get().frames.empty() ? nullptr : Vm::get().top().symbol;
  return Value::block(make<Block>(std::move(code), owner));
}

size_t collectGarbage() { return Collector::collect(); }
size_t liveHeapObjects() { return g_live - Collector::spareCount(); }

}  // namespace tarvel
