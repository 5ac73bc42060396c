// The call stack's quick paths leave state in the slots and in the push limit for the next call to
// rely on: a slot given back must read as a fresh one, and the limit must let pushes and deferred
// block frames through again once the reason to stop them is gone.
#include <gtest/gtest.h>

#include <string>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;

namespace {

class CoreCallPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    initRuntime();
    Vm::get().pushFrame(intern("CALLPATHS"), nullptr, 0);  // the stack exists from the first push
    depth_ = Vm::get().frames.size();
  }
  void TearDown() override {
    EXPECT_FALSE(Vm::get().frames.hasPending());
    EXPECT_EQ(Vm::get().frames.size(), depth_) << "a frame was left behind";
    Vm::get().popFrame();
  }
  // What a frame pushed with nothing but a symbol shows of the slot it lands in.
  static void expectFreshTop(const char* after) {
    FrameGuard plain(intern("CALLPATHS_PLAIN"), nullptr, 0);
    const Frame& f = Vm::get().top();
    EXPECT_FALSE(f.isBlock) << after;
    EXPECT_EQ(std::string(f.file ? f.file : ""), "") << after;
    EXPECT_TRUE(f.self.isNil()) << after;
    EXPECT_EQ(f.line, 0) << after;
  }

  size_t depth_ = 0;
};

}  // namespace

// A slot that held a block's frame, a frame with a module name, a method's frame or a moved frame
// gives the next frame pushed into it none of these, whichever way it was pushed and popped.
TEST_F(CoreCallPaths, APoppedSlotReadsAsFresh) {
  Symbol* sym = intern("CALLPATHS_USED");
  {
    FrameGuard used(sym, nullptr, 0, true, "guarded.prg");
    EXPECT_TRUE(Vm::get().top().isBlock);
    EXPECT_EQ(std::string(Vm::get().top().file), "guarded.prg");
    Vm::get().top().line = 7;
    Vm::get().top().self = macroBlock("{|| 1}");  // any counted value
  }
  expectFreshTop("a guarded block frame with a file");

  Vm::get().pushFrame(sym, nullptr, 0, false, "pushed.prg");
  Vm::get().popFrame();
  expectFreshTop("a pushed frame with a file");

  Vm::get().pushFrame(sym, nullptr, 0, true);
  Vm::get().popFrame();
  expectFreshTop("a pushed block frame");

  Frame moved;
  moved.symbol = sym;
  moved.isBlock = true;
  moved.file = "moved.prg";
  Vm::get().frames.push_back(std::move(moved));
  Vm::get().frames.pop_back();
  expectFreshTop("a frame moved onto the stack");

  // A frame that names its file still shows it, over a slot that had none.
  FrameGuard named(sym, nullptr, 0, false, "named.prg");
  EXPECT_EQ(std::string(Vm::get().top().file), "named.prg");
  EXPECT_FALSE(Vm::get().top().isBlock);
}

// A block frame left pending holds every push off the quick path until it is written out or ends;
// after either, blocks defer their frames again, and the depth limit still counts the written frame.
TEST_F(CoreCallPaths, TheLimitComesBackAfterAPendingFrame) {
  Vm& vm = Vm::get();
  Value block = macroBlock("{|| 1}");
  Block* blk = block.asBlock();
  Symbol* sym = intern("CALLPATHS_INNER");

  ASSERT_TRUE(vm.deferBlockFrame(blk, nullptr, 0));
  EXPECT_FALSE(vm.deferBlockFrame(blk, nullptr, 0)) << "a second frame cannot wait";
  vm.endBlockFrame(blk);  // still pending: forgotten
  EXPECT_EQ(vm.frames.size(), depth_);

  ASSERT_TRUE(vm.deferBlockFrame(blk, nullptr, 0)) << "the limit was not given back";
  vm.pushFrame(sym, nullptr, 0);  // writes the block's frame out below its own
  EXPECT_FALSE(vm.frames.hasPending());
  ASSERT_EQ(vm.frames.size(), depth_ + 2);
  EXPECT_TRUE(vm.frames[depth_].isBlock);
  EXPECT_FALSE(vm.top().isBlock);
  vm.popFrame();
  vm.endBlockFrame(blk);  // written: popped
  EXPECT_EQ(vm.frames.size(), depth_);

  ASSERT_TRUE(vm.deferBlockFrame(blk, nullptr, 0)) << "the limit was not given back";
  vm.endBlockFrame(blk);

  // One slot below the limit the block's frame may wait, but a call from inside it, which writes
  // the frame out first, is the one too deep.
  Symbol* filler = intern("CALLPATHS_FILLER");
  while (vm.frames.size() < Vm::kMaxCallDepth - 1) vm.pushFrame(filler, nullptr, 0);
  struct PopFillers {
    size_t to;
    ~PopFillers() {
      while (Vm::get().frames.size() > to) Vm::get().popFrame();
    }
  } pop{depth_};
  ASSERT_TRUE(vm.deferBlockFrame(blk, nullptr, 0));
  Value error;
  EXPECT_TRUE(catchErrors([&] { FrameGuard inner(sym, nullptr, 0); }, &error));
  EXPECT_EQ(ErrorView::of(error).genCode, EG_LIMIT);
  EXPECT_EQ(ErrorView::of(error).operation, "CALLPATHS_INNER");
  EXPECT_EQ(vm.frames.size(), Vm::kMaxCallDepth) << "the block's frame, written out";
  EXPECT_TRUE(vm.top().isBlock);
  vm.endBlockFrame(blk);
  EXPECT_EQ(vm.frames.size(), Vm::kMaxCallDepth - 1);
}
