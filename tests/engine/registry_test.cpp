// The function registry shared by every script object, static functions kept per object, the
// variable listing outside a run, and the debug listing of a compiled function.
#include "helpers.h"

using namespace enginetest;

TEST(Registry, NonStaticFunctionsAreSharedStaticOnesAreNot) {
  Value first = compiled(lines({"FUNCTION Shared()", "RETURN 'shared'", "STATIC FUNCTION Own()", "RETURN 'own'"}));
  ASSERT_EQ(cError(first), "");
  Value second = newScript();
  EXPECT_EQ(str(send(second, "Run", {Value::string("shared")})), "shared");
  EXPECT_TRUE(send(second, "Run", {Value::string("own")}).isNil());
  EXPECT_EQ(cError(second), "Function not found on script");
  EXPECT_EQ(str(send(first, "Run", {Value::string("own")})), "own");
  // Reset on any object empties the shared registry for all.
  send(second, "Reset");
  EXPECT_FALSE(send(first, "IsFunction", {Value::string("Shared")}).asLogical());
  EXPECT_TRUE(send(first, "IsFunction", {Value::string("Own"), Value::logical(true)}).asLogical());
}

TEST(Registry, DelFunctionRemovesTheFirstEntry) {
  Value s = compiled(lines({"FUNCTION A()", "RETURN 1", "FUNCTION B()", "RETURN 2", "STATIC FUNCTION C()", "RETURN 3"}));
  ASSERT_EQ(cError(s), "");
  EXPECT_FALSE(send(s, "DelFunction", {Value::string(" ")}).asLogical());
  EXPECT_FALSE(send(s, "DelFunction", {Value::string("c")}).asLogical());  // not among the non-static ones
  EXPECT_TRUE(send(s, "DelFunction", {Value::string("c"), Value::logical(true)}).asLogical());
  EXPECT_TRUE(send(s, "DelFunction", {Value::string(" a ")}).asLogical());
  EXPECT_FALSE(send(s, "DelFunction", {Value::string("a")}).asLogical());
  EXPECT_TRUE(send(s, "GetFunction", {Value::string("a")}).isNil());
  EXPECT_TRUE(send(s, "GetFunction", {Value()}).isNil());
  // the first remaining function is the one Run starts
  EXPECT_EQ(run(s).asInteger(), 2);
}

TEST(Registry, CallsFollowTheRegistryAsItChanges) {
  Value s = compiled(lines({"FUNCTION Main()", "RETURN Value()", "FUNCTION Value()", "RETURN 1"}));
  EXPECT_EQ(run(s).asInteger(), 1);
  send(s, "Compile", {Value::string(lines({"FUNCTION Value()", "RETURN 2"}))});
  EXPECT_EQ(run(s).asInteger(), 2);
  send(s, "DelFunction", {Value::string("Value")});
  EXPECT_TRUE(run(s).isNil());
  EXPECT_EQ(cError(s), "Error BASE/1001  Undefined function: VALUE");
}

TEST(Registry, EachScriptCallsItsOwnStaticFunctionOfAName) {
  Value first = compiled(lines({"FUNCTION MainA()", "RETURN Helper()", "STATIC FUNCTION Helper()", "RETURN 'a'"}));
  Value second = newScript();
  send(second, "Compile", {Value::string(lines({"FUNCTION MainB()", "RETURN Helper()", "STATIC FUNCTION Helper()",
                                                "RETURN 'b'"}))});
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(str(send(first, "Run", {Value::string("MainA")})), "a");
    EXPECT_EQ(str(send(second, "Run", {Value::string("MainB")})), "b");
    EXPECT_EQ(str(send(second, "Run", {Value::string("MainA")})), "a");  // a shared function runs in its own script
  }
}

TEST(Registry, GetVarsOutsideARunListsTheEntries) {
  Value s = compiled(lines({"FUNCTION F( p := 3 )", "STATIC n := 5", "LOCAL l", "RETURN n"}));
  ASSERT_EQ(cError(s), "");
  Value rows = send(function(s, "F"), "GetVars");
  ASSERT_EQ(rows.asArray()->size(), 3u);
  const auto& param = rows.asArray()->items[0].asArray()->items;
  EXPECT_EQ(str(param[0]), "Param");
  EXPECT_EQ(param[2].asInteger(), 3);
  EXPECT_EQ(rows.asArray()->items[1].asArray()->items[2].asInteger(), 5);
  EXPECT_TRUE(rows.asArray()->items[2].asArray()->items[2].isNil());
}

TEST(Registry, DebugListing) {
  Value s = compiled(lines({"FUNCTION F( a )", "IF a", "RETURN 1", "ELSEIF !a", "ENDIF"}));
  ASSERT_EQ(cError(s), "");
  ::testing::internal::CaptureStderr();
  send(function(s, "F"), "Debug");
  std::string listing = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(listing,
            "Order * C\xf3"
            "digo * Statement * nJump\n"
            "1  * IF a * IF *  3\n"
            "2  * RETURN 1 * RETURN *  0\n"
            "3  * ELSEIF !a * ELSEIF *  { 0, 5 }\n"
            "4  * ENDIF * ENDIF *  0\n");
}
