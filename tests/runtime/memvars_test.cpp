// The memory-variable functions, called by name from native functions that stand in for script
// functions: a PRIVATE they declare must belong to them, not to the helper that declared it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;

namespace {

// Functions with C++ bodies, found by name like script functions.
std::map<std::string, std::function<Value()>>& bodies() {
  static std::map<std::string, std::function<Value()>> b;
  return b;
}
Value dispatch(Args&) { return bodies()[Vm::get().top().symbol->name](); }
void define(const char* name, std::function<Value()> body) {
  bodies()[upper(name)] = std::move(body);
  registerFunction(name, dispatch);
}

bool exists(const char* name) { return call("__MVEXIST", {S(name)}).asLogical(); }
int64_t scope(const char* name) { return call("__MVSCOPE", {S(name)}).asInteger(); }
Value get(const char* name) { return call("__MVGET", {S(name)}); }

}  // namespace

TEST(MemvarFunctions, PrivateBelongsToTheCallerAndGoesWhenItReturns) {
  call("__MVPUBLIC", {S("MVT_A")});
  call("__MVPUT", {S("MVT_A"), S("public")});
  define("MVT_F", [] {
    call("__MVPRIVATE", {S("MVT_A"), argArray({S("MVT_B"), N(1)})});
    EXPECT_TRUE(get("MVT_A").isNil());  // the new PRIVATE hides the PUBLIC
    EXPECT_TRUE(exists("MVT_B"));
    EXPECT_EQ(scope("MVT_A"), HB_MV_PRIVATE_LOCAL);
    call("__MVPUT", {S("MVT_A"), S("private")});
    return get("MVT_A");
  });
  EXPECT_EQ(call("MVT_F").asString(), "private");
  EXPECT_EQ(get("MVT_A").asString(), "public");
  EXPECT_FALSE(exists("MVT_B"));
  call("__MVXRELEASE", {S("MVT_A")});
  EXPECT_FALSE(exists("MVT_A"));
}

TEST(MemvarFunctions, ACalleesPrivateHidesTheCallersAndUncoversIt) {
  define("MVT_INNER", [] {
    EXPECT_EQ(scope("MVT_X"), HB_MV_PRIVATE_GLOBAL);  // the caller's, seen from here
    call("__MVPRIVATE", {S("MVT_X")});
    call("__MVPUT", {S("MVT_X"), S("inner")});
    EXPECT_EQ(scope("MVT_X"), HB_MV_PRIVATE_LOCAL);
    return Value();
  });
  define("MVT_OUTER", [] {
    call("__MVPRIVATE", {S("MVT_X")});
    call("__MVPUT", {S("MVT_X"), S("outer")});
    call("MVT_INNER");
    return get("MVT_X");
  });
  EXPECT_EQ(call("MVT_OUTER").asString(), "outer");
  EXPECT_FALSE(exists("MVT_X"));
}

// A PRIVATE that covers a caller's variable of the same name reuses the name's cell when nothing else
// holds it: references taken on either side must still see their own variable.
TEST(MemvarFunctions, ReferencesKeepTheirVariableWhenAPrivateIsRebound) {
  static Value innerRef, outerRef;
  Symbol* x = intern("MVT_R");
  define("MVT_RINNER", [x] {
    call("__MVPRIVATE", {S("MVT_R")});
    call("__MVPUT", {S("MVT_R"), S("inner")});
    innerRef = Value::ref(Memvars::cell(x, false));  // outlives this call
    return Value();
  });
  define("MVT_RDEEP", [x] {
    // The caller's variable is reachable through a reference while this call covers its name.
    call("__MVPRIVATE", {S("MVT_R")});
    call("__MVPUT", {S("MVT_R"), S("deep")});
    outerRef.asRef()->value = S("through the reference");
    return get("MVT_R");
  });
  define("MVT_ROUTER", [x] {
    call("__MVPRIVATE", {S("MVT_R")});
    call("__MVPUT", {S("MVT_R"), S("outer")});
    call("MVT_RINNER");
    EXPECT_EQ(get("MVT_R").asString(), "outer");
    EXPECT_EQ(innerRef.deref().asString(), "inner");
    call("__MVPUT", {S("MVT_R"), S("outer again")});
    EXPECT_EQ(innerRef.deref().asString(), "inner");
    outerRef = Value::ref(Memvars::cell(x, false));
    EXPECT_EQ(call("MVT_RDEEP").asString(), "deep");
    return get("MVT_R");
  });
  EXPECT_EQ(call("MVT_ROUTER").asString(), "through the reference");
  EXPECT_FALSE(exists("MVT_R"));
  innerRef = outerRef = Value();
}

TEST(MemvarFunctions, PutCreatesAPrivateOfTheCaller) {
  define("MVT_PUTTER", [] {
    EXPECT_EQ(call("__MVPUT", {S("MVT_NEW"), N(5)}).asInteger(), 5);  // answers the value
    EXPECT_EQ(scope("MVT_NEW"), HB_MV_PRIVATE_LOCAL);
    return get("MVT_NEW");
  });
  EXPECT_EQ(call("MVT_PUTTER").asInteger(), 5);
  EXPECT_FALSE(exists("MVT_NEW"));
}

TEST(MemvarFunctions, PublicStartsFalseAndKeepsAnExistingValue) {
  call("__MVPUBLIC", {argArray({S("MVT_P1"), S("MVT_P2")})});
  EXPECT_FALSE(get("MVT_P1").asLogical());
  EXPECT_EQ(scope("MVT_P2"), HB_MV_PUBLIC);
  call("__MVPUT", {S("MVT_P1"), N(1)});
  call("__MVPUBLIC", {S("MVT_P1")});
  EXPECT_EQ(get("MVT_P1").asInteger(), 1);
  call("__MVXRELEASE", {S("MVT_P1"), S("MVT_P2")});
  EXPECT_FALSE(exists("MVT_P1") || exists("MVT_P2"));
}

TEST(MemvarFunctions, ReleaseAllLikeAndExceptTouchOnlyTheCallersPrivates) {
  call("__MVPUBLIC", {S("MVT_RPUB")});
  define("MVT_RELEASER", [] {
    call("__MVPRIVATE", {S("MVT_RA1"), S("MVT_RA2"), S("MVT_RB1")});
    for (const char* n : {"MVT_RA1", "MVT_RA2", "MVT_RB1"}) call("__MVPUT", {S(n), N(1)});
    call("__MVRELEASE", {S("mvt_ra*"), L(true)});
    EXPECT_TRUE(get("MVT_RA1").isNil());
    EXPECT_TRUE(get("MVT_RA2").isNil());
    EXPECT_EQ(get("MVT_RB1").asInteger(), 1);
    call("__MVRELEASE", {S("MVT_RB?"), L(false)});  // EXCEPT: everything else
    EXPECT_EQ(get("MVT_RB1").asInteger(), 1);
    call("__MVRELEASE", {S("*")});
    EXPECT_TRUE(get("MVT_RB1").isNil());
    return Value();
  });
  call("MVT_RELEASER");
  EXPECT_FALSE(get("MVT_RPUB").asLogical());  // the PUBLIC is not the caller's PRIVATE
  EXPECT_TRUE(exists("MVT_RPUB"));
  call("__MVXRELEASE", {S("MVT_RPUB")});
}

TEST(MemvarFunctions, GetExistAndScopeOfMissingNames) {
  Value error;
  ASSERT_TRUE(catchErrors([] { get("MVT_NEVER_DECLARED"); }, &error));
  ErrorView e = ErrorView::of(error);
  EXPECT_EQ(e.genCode, EG_NOVAR);
  EXPECT_EQ(e.subCode, 1003);
  EXPECT_EQ(e.operation, "MVT_NEVER_DECLARED");
  ASSERT_TRUE(catchErrors([] { call("__MVGET", {N(1)}); }, &error));
  EXPECT_EQ(ErrorView::of(error).subCode, 3009);
  ASSERT_TRUE(catchErrors([] { call("__MVPUT", {Value(), N(1)}); }, &error));
  EXPECT_EQ(ErrorView::of(error).subCode, 3010);
  EXPECT_FALSE(exists("MVT_NEVER_DECLARED"));
  EXPECT_FALSE(call("__MVEXIST", {N(1)}).asLogical());
  EXPECT_EQ(scope("MVT_NEVER_DECLARED"), HB_MV_UNKNOWN);  // its name is known by now
  EXPECT_EQ(scope("MVT_NAME_NOBODY_EVER_USED"), HB_MV_NOT_FOUND);
  EXPECT_EQ(call("__MVSCOPE", {N(1)}).asInteger(), HB_MV_ERROR);
}
