// TOleAuto against the automation servers the system ships: Scripting.Dictionary and
// Scripting.FileSystemObject, from C++ sends, from macro text and from scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "framework/ole/oleauto.h"
#include "runtime/runtime.h"

namespace {

using namespace tarvel;

Value str(const char* s) { return Value::string(s); }
Value num(int64_t n) { return Value::integer(n); }
std::string text(const Value& v) { return v.isString() ? std::string(v.asString()) : "<" + className(v) + ">"; }

Value create(const char* progId) { return callFunction("CREATEOBJECT", {str(progId)}); }

// Runs body and answers the error it raised (genCode 0 when none).
ErrorView errorOf(const std::function<void()>& body) {
  Value e;
  if (!catchErrors(body, &e)) return ErrorView{};
  return ErrorView::of(e);
}

class OleAuto : public ::testing::Test {
 protected:
  void SetUp() override { initRuntime(); }
};

TEST_F(OleAuto, DictionaryStoresAndAnswersThroughItsMembers) {
  Value d = callFunction("TOLEAUTO");
  d = send(d, "New", {str("Scripting.Dictionary")});
  ASSERT_TRUE(d.isObject());
  EXPECT_EQ(className(d), "TOLEAUTO");
  EXPECT_EQ(text(send(d, "cClassName")), "Scripting.Dictionary");
  EXPECT_TRUE(send(d, "hObj").isPointer());

  send(d, "Add", {str("a"), num(1)});
  send(d, "Add", {str("b"), str("two")});
  send(d, "Add", {str("c"), Value::logical(true)});
  send(d, "Add", {str("d"), Value::number(2.5, 1)});
  send(d, "Add", {str("e"), Value::date(2461024)});  // 2026-01-01
  send(d, "Add", {str("f"), Value()});
  EXPECT_EQ(send(d, "Count").asInteger(), 6);
  EXPECT_TRUE(send(d, "Exists", {str("b")}).asLogical());
  EXPECT_FALSE(send(d, "Exists", {str("zz")}).asLogical());

  Value a = send(d, "Item", {str("a")});
  EXPECT_TRUE(a.isNumeric());
  EXPECT_EQ(a.asInteger(), 1);
  EXPECT_EQ(text(send(d, "Item", {str("b")})), "two");
  Value c = send(d, "Item", {str("c")});
  ASSERT_TRUE(c.isLogical());
  EXPECT_TRUE(c.asLogical());
  EXPECT_DOUBLE_EQ(send(d, "Item", {str("d")}).asDouble(), 2.5);
  Value e = send(d, "Item", {str("e")});
  ASSERT_TRUE(e.isDate());
  EXPECT_EQ(e.julian(), 2461024);
  EXPECT_TRUE(send(d, "Item", {str("f")}).isNil());

  // A property write with an index: the value is the last argument.
  send(d, "_Item", {str("a"), num(42)});
  EXPECT_EQ(send(d, "Item", {str("a")}).asInteger(), 42);
  // The same through Set and Invoke by name.
  send(d, "Set", {str("Item"), str("b"), str("deux")});
  EXPECT_EQ(text(send(d, "Invoke", {str("Item"), str("b")})), "deux");

  Value keys = send(d, "Keys");
  ASSERT_TRUE(keys.isArray());
  std::vector<std::string> got;
  for (const Value& k : keys.asArray()->items) got.push_back(text(k));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));

  send(d, "Remove", {str("a")});
  EXPECT_EQ(send(d, "Count").asInteger(), 5);
}

TEST_F(OleAuto, ArraysObjectsAndTimestampsTravelBothWays) {
  Value d = create("Scripting.Dictionary");
  auto* inner = make<Array>();
  Value innerV = Value::array(inner);
  inner->items = {num(7), str("x")};
  auto* outer = make<Array>();
  Value outerV = Value::array(outer);
  outer->items = {num(1), innerV, Value::logical(false)};
  send(d, "Add", {str("arr"), outerV});
  Value back = send(d, "Item", {str("arr")});
  ASSERT_TRUE(back.isArray());
  ASSERT_EQ(back.asArray()->size(), 3u);
  EXPECT_EQ(back.asArray()->items[0].asInteger(), 1);
  const Value& in = back.asArray()->items[1];
  ASSERT_TRUE(in.isArray());
  EXPECT_EQ(in.asArray()->items[0].asInteger(), 7);
  EXPECT_EQ(text(in.asArray()->items[1]), "x");
  EXPECT_FALSE(back.asArray()->items[2].asLogical());

  // An automation object stored in another comes back as a TOleAuto on the same object.
  Value other = create("Scripting.Dictionary");
  send(other, "Add", {str("k"), num(5)});
  send(d, "Add", {str("obj"), other});
  Value got = send(d, "Item", {str("obj")});
  ASSERT_TRUE(got.isObject());
  EXPECT_EQ(className(got), "TOLEAUTO");
  EXPECT_EQ(send(got, "Item", {str("k")}).asInteger(), 5);
  send(got, "Add", {str("k2"), num(6)});
  EXPECT_EQ(send(other, "Count").asInteger(), 2);

  // A timestamp keeps its time of day; one before the OLE epoch too.
  for (auto [julian, ms] : {std::pair{2461024, 45296000}, std::pair{2415000, 21600000}}) {
    send(d, "_Item", {str("t"), Value::timestamp(julian, ms)});
    Value t = send(d, "Item", {str("t")});
    ASSERT_TRUE(t.isTimestamp()) << julian;
    EXPECT_EQ(t.julian(), julian);
    EXPECT_EQ(t.milliseconds(), ms);
  }
  // Integers beyond 32 bits go as doubles and come back whole.
  send(d, "_Item", {str("big"), num(5000000000LL)});
  EXPECT_DOUBLE_EQ(send(d, "Item", {str("big")}).asDouble(), 5000000000.0);
}

TEST_F(OleAuto, FileSystemObjectWritesAndReadsAFile) {
  Value fso = create("Scripting.FileSystemObject");
  std::string name = text(send(fso, "GetTempName"));
  ASSERT_FALSE(name.empty());
  std::string folder = text(send(send(fso, "GetSpecialFolder", {num(2)}), "Path"));
  ASSERT_FALSE(folder.empty());
  std::string path = folder + "\\" + name;
  EXPECT_FALSE(send(fso, "FileExists", {str(path.c_str())}).asLogical());

  Value out = send(fso, "CreateTextFile", {str(path.c_str()), Value::logical(true)});
  ASSERT_TRUE(out.isObject());
  send(out, "WriteLine", {str("first line")});
  send(out, "WriteLine", {str("second")});
  send(out, "Close");
  EXPECT_TRUE(send(fso, "FileExists", {str(path.c_str())}).asLogical());

  Value in = send(fso, "OpenTextFile", {str(path.c_str()), num(1)});
  EXPECT_EQ(text(send(in, "ReadLine")), "first line");
  EXPECT_EQ(text(send(in, "ReadLine")), "second");
  EXPECT_TRUE(send(in, "AtEndOfStream").asLogical());
  send(in, "Close");
  send(fso, "DeleteFile", {str(path.c_str())});
  EXPECT_FALSE(send(fso, "FileExists", {str(path.c_str())}).asLogical());
}

// Every failure is a WINOLE error whose description a person can read.
TEST_F(OleAuto, FailuresAreRunTimeErrorsWithReadableText) {
  ErrorView e = errorOf([] { create("No.Such.Server"); });
  EXPECT_EQ(e.subSystem, "WINOLE");
  EXPECT_EQ(e.genCode, EG_CREATE);
  EXPECT_EQ(e.subCode, OLE_ERR_CREATE);
  EXPECT_NE(e.description.find("Cannot create \"No.Such.Server\""), std::string::npos) << e.description;
  EXPECT_NE(e.description.find("(0x800401F3)"), std::string::npos) << e.description;  // bad class string
  EXPECT_NE(e.osCode, 0);

  Value d = create("Scripting.Dictionary");
  e = errorOf([&] { send(d, "NoSuchMember", {num(1)}); });
  EXPECT_EQ(e.subSystem, "WINOLE");
  EXPECT_EQ(e.genCode, EG_NOMETHOD);
  EXPECT_EQ(e.subCode, OLE_ERR_MEMBER);
  EXPECT_EQ(e.operation, "NOSUCHMEMBER");
  EXPECT_NE(e.description.find("(0x80020006)"), std::string::npos) << e.description;  // unknown name
  EXPECT_GT(e.description.size(), 13u) << e.description;

  e = errorOf([&] { send(d, "_NoSuchProperty", {num(1)}); });
  EXPECT_EQ(e.genCode, EG_NOVARMETHOD);
  EXPECT_EQ(e.operation, "NOSUCHPROPERTY");

  // A missing argument and a duplicate key: the call itself fails.
  e = errorOf([&] { send(d, "Add", {str("only the key")}); });
  EXPECT_EQ(e.subSystem, "WINOLE");
  EXPECT_EQ(e.subCode, OLE_ERR_CALL);
  EXPECT_EQ(e.operation, "ADD");
  EXPECT_FALSE(e.description.empty());
  send(d, "Add", {str("k"), num(1)});
  e = errorOf([&] { send(d, "Add", {str("k"), num(2)}); });
  EXPECT_EQ(e.subCode, OLE_ERR_CALL);
  EXPECT_NE(e.description.find("already associated"), std::string::npos) << e.description;

  // Values without a VARIANT form are refused before the call.
  auto* h = make<Hash>();
  Value hv = Value::hash(h);
  e = errorOf([&] { send(d, "Add", {str("h"), hv}); });
  EXPECT_EQ(e.genCode, EG_ARG);
  EXPECT_EQ(e.subCode, OLE_ERR_VALUE);
  EXPECT_NE(e.description.find("Argument 2"), std::string::npos) << e.description;
  EXPECT_EQ(send(d, "Count").asInteger(), 1);

  // An object that was never created, and one that is not running.
  Value empty = callFunction("TOLEAUTO");
  e = errorOf([&] { send(empty, "Count"); });
  EXPECT_EQ(e.subCode, OLE_ERR_NOOBJECT);
  e = errorOf([] { callFunction("GETACTIVEOBJECT", {str("Scripting.Dictionary")}); });
  EXPECT_EQ(e.subSystem, "WINOLE");
  EXPECT_EQ(e.subCode, OLE_ERR_CREATE);
  EXPECT_NE(e.description.find("Cannot attach to \"Scripting.Dictionary\""), std::string::npos) << e.description;

  // What the error block answers becomes the result of the failed call.
  Value previous = setErrorBlock(nativeBlock([](Args&) { return Value::string("substitute"); }, 1));
  Value got = send(d, "NoSuchMember");
  Value gotEmpty = send(empty, "Count");
  setErrorBlock(previous);
  EXPECT_EQ(text(got), "substitute");
  EXPECT_EQ(text(gotEmpty), "substitute");
}

TEST_F(OleAuto, ArgumentsByReferenceReachTheCall) {
  Value d = create("Scripting.Dictionary");
  RefCell* cell = newCell(num(9));
  Value ref = Value::ref(cell);
  send(d, "Add", {str("r"), ref});
  EXPECT_EQ(send(d, "Item", {str("r")}).asInteger(), 9);
  EXPECT_EQ(cell->value.asInteger(), 9);
  RefCell* key = newCell(str("r"));
  Value keyRef = Value::ref(key);
  EXPECT_TRUE(send(d, "Exists", {keyRef}).asLogical());
  EXPECT_EQ(text(key->value), "r");
}

TEST_F(OleAuto, ReachableFromMacroText) {
  EXPECT_EQ(macroEval("TOleAuto():New( 'Scripting.Dictionary' ):Count").asInteger(), 0);
  EXPECT_FALSE(macroEval("CreateObject( 'Scripting.Dictionary' ):Exists( 'x' )").asLogical());
  Value e;
  EXPECT_TRUE(catchErrors([] { macroEval("CreateObject( 'Scripting.Dictionary' ):Nope()"); }, &e));
  EXPECT_EQ(ErrorView::of(e).subSystem, "WINOLE");
}

Value runScript(const std::string& source, Value* script = nullptr) {
  Value s = newScript();
  send(s, "Reset");
  send(s, "Compile", {Value::string(source)});
  EXPECT_EQ(text(send(s, "cError")), "") << source;
  Value r = send(s, "Run", {Value()});
  if (script) *script = s;
  return r;
}

TEST_F(OleAuto, ScriptsDriveObjectsAndCatchTheirErrors) {
  Value r = runScript(
      "FUNCTION Main()\r\n"
      "LOCAL o, a\r\n"
      "o := TOleAuto():New( \"Scripting.Dictionary\" )\r\n"
      "o:Add( \"a\", 1 )\r\n"
      "o:Add( \"b\", 2 )\r\n"
      "o:_Item( \"b\", 20 )\r\n"
      "a := o:Keys()\r\n"
      "RETURN a[1] + a[2] + Str( o:Count, 2 ) + Str( o:Item( \"b\" ), 3 )\r\n");
  EXPECT_EQ(text(r), "ab 2 20");

  r = runScript(
      "FUNCTION Main()\r\n"
      "LOCAL o, oErr, cMsg := \"\"\r\n"
      "o := CreateObject( \"Scripting.Dictionary\" )\r\n"
      "TRY\r\n"
      "  o:Frobnicate()\r\n"
      "CATCH oErr\r\n"
      "  cMsg := oErr:SubSystem + \"|\" + oErr:Operation\r\n"
      "END\r\n"
      "RETURN cMsg\r\n");
  EXPECT_EQ(text(r), "WINOLE|FROBNICATE");

  // An error nobody catches ends the run and lands in the script object with its text.
  Value s;
  runScript(
      "FUNCTION Main()\r\n"
      "LOCAL o := CreateObject( \"No.Such.Server\" )\r\n"
      "RETURN o\r\n",
      &s);
  std::string err = text(send(s, "cError"));
  EXPECT_NE(err.find("No.Such.Server"), std::string::npos) << err;
  EXPECT_EQ(send(s, "nLine").asInteger(), 2);
}

}  // namespace
