// A class that keeps part of an object's state elsewhere names a settle hook: every way of reading or
// assigning the object's data from outside the class's own C++ calls it first, so the members it
// writes are what the reader sees.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/runtime.h"

using namespace tarvel;

namespace {

// The "elsewhere" of the test class: the value the member NLIVE is to show, and the hook's calls.
int64_t g_live = 0;
int g_settled = 0;

void settleLive(Object* o) {
  ++g_settled;
  o->data[0] = Value::integer(g_live);
}

Class* liveClass() {
  static Class* cls = ClassBuilder("TSETTLED").data("NLIVE", Value::integer(0)).data("CNAME").settle(settleLive).create();
  return cls;
}

Value call(const char* fn, std::vector<Value> args) { return callFunction(fn, std::move(args)); }

}  // namespace

TEST(ClassSettle, EveryLookAtTheDataSettlesFirst) {
  Value o = instantiate(liveClass());
  // Each way in: the value it reads, or the member after it assigned.
  struct Way {
    const char* name;
    std::function<int64_t()> look;
  };
  const Way ways[] = {
      {"send", [&] { return send(o, "NLIVE").asInteger(); }},
      {"getData", [&] { return getData(o, "NLIVE").asInteger(); }},
      {"__objGetValueList",
       [&] {
         Value list = call("__OBJGETVALUELIST", {o});
         for (const Value& pair : list.asArray()->items)
           if (pair.asArray()->items[0].asString() == "NLIVE") return pair.asArray()->items[1].asInteger();
         return int64_t{-1};
       }},
      {"__objClone", [&] { return call("__OBJCLONE", {o}).asObject()->data[0].asInteger(); }},
  };
  for (const Way& way : ways) {
    g_live = 42;
    g_settled = 0;
    EXPECT_EQ(way.look(), 42) << way.name;
    EXPECT_GE(g_settled, 1) << way.name;
  }
  // An assignment lands after the hook, so it is not overwritten by it.
  g_live = 7;
  send(o, "_CNAME", {Value::string("x")});
  EXPECT_EQ(o.asObject()->data[0].asInteger(), 7);
  setData(o, "NLIVE", Value::integer(9));
  EXPECT_EQ(o.asObject()->data[0].asInteger(), 9);
}

TEST(ClassSettle, SubclassesAndCastsInheritTheHookAndLeaveTheFastPath) {
  Class* child = ClassBuilder("TSETTLEDCHILD", {liveClass()}).data("NMORE").create();
  EXPECT_EQ(child->settle, &settleLive);
  Value o = instantiate(child);
  g_live = 11;
  g_settled = 0;
  EXPECT_EQ(send(o, "NLIVE").asInteger(), 11);
  EXPECT_EQ(g_settled, 1);
  // Seen as its parent, through a cast view.
  g_live = 12;
  EXPECT_EQ(send(castTo(o, liveClass()), "NLIVE").asInteger(), 12);
  // An ordinary class keeps plain data on the fast path and has no hook.
  Class* plain = ClassBuilder("TUNSETTLED").data("X").create();
  EXPECT_EQ(plain->settle, nullptr);
  EXPECT_TRUE(plain->lookup(intern("X"))->fast);
  EXPECT_FALSE(child->lookup(intern("NMORE"))->fast);
}
