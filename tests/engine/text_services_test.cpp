// The engine's text services: line reading, comment stripping, splitting, the bracket check, the
// statement rewrites, keyword texts and the one-line error text.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/text_services.h"
#include "helpers.h"

using namespace enginetest;

namespace {

std::vector<std::string> readAll(const std::string& text) {
  std::vector<std::string> out;
  int64_t pos = 1;
  for (int guard = 0; guard < 100; ++guard) {
    std::string line = readLine(text, pos);
    if (pos == 0) return out;
    out.push_back(line);
  }
  ADD_FAILURE() << "readLine never reached the end";
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(TextServices, ReadLineEndsLinesOnlyAtCrLf) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc", {"a\nb\rc"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAll(c.text), c.lines) << c.text;
}

TEST(TextServices, ReadLineBeyondTheEndAnswersNothing) {
  int64_t pos = 4;
  EXPECT_EQ(readLine("abc", pos), "");
  EXPECT_EQ(pos, 0);
}

TEST(TextServices, TakeOffCommentRespectsLiterals) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"x := 1 // note", "x := 1"},
      {"x := '//' + 1", "x := '//' + 1"},
      {"x := \"a && b\" && c", "x := \"a && b\""},
      {"x := \"it's\" // c", "x := \"it's\""},
      {"a := [//] + 1", "a := ["},  // square brackets are no literal here
      {"  y  ", "  y"},
      {"&& all", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(takeOffComment(c.in), c.out) << c.in;
}

TEST(TextServices, Line2ListSplitsOutsideBracketsAndLiterals) {
  struct Case {
    const char* in;
    char sep;
    Lines pieces;
  } cases[] = {
      {"a, f(b, c), 'd,e'", ',', {"a", " f(b, c)", " 'd,e'"}},
      {";a", ';', {"", "a"}},
      {"a;", ';', {"a", ""}},
      {"x(],y", ',', {"x(]", "y"}},  // brackets are counted, not matched
      {"{1,2},[3,4]", ',', {"{1,2}", "[3,4]"}},
      {"a\x01" "b", ',', {"a", "b"}},  // a character 1 in the text separates too
      {"", ',', {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(line2List(c.in, Value(), c.sep), c.pieces) << c.in;
}

TEST(TextServices, UnbalancedTextIsReportedToTheScript) {
  struct Case {
    const char* in;
    const char* error;
  } cases[] = {
      {"f(a, b", "Unclosed pharentesis"},
      {"a)", "Unclosed pharentesis"},
      {"'abc", "Unclosed literal string"},
      {"f(\"x)", "Unclosed pharentesis"},  // depth is reported before the literal
  };
  for (const auto& c : cases) {
    Value s = freshScript();
    EXPECT_TRUE(line2List(c.in, s, ',').empty()) << c.in;
    EXPECT_EQ(cError(s), c.error) << c.in;
    Value s2 = freshScript();
    EXPECT_FALSE(chkSyntax(c.in, s2)) << c.in;
    EXPECT_EQ(cError(s2), c.error) << c.in;
  }
  EXPECT_TRUE(chkSyntax("f( 'a)', \"b(\" )", Value()));
}

TEST(TextServices, TokenCountResumesOneCharacterAfterEachMatch) {
  EXPECT_EQ(tokenCount("a,b,c", ","), 3);
  EXPECT_EQ(tokenCount("aaa", "aa"), 3);
  EXPECT_EQ(tokenCount("", ","), 1);
  EXPECT_EQ(tokenCount("abc", ""), 1);
}

TEST(TextServices, MacLimitsRewrites) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"x = 5", "x := 5"},
      {"a[1] = 2", "a[1] := 2"},
      {"oForm:cTitle = 'x'", "oForm:cTitle := 'x'"},
      {"IF x = 5", "IF x = 5"},
      {"? x = 5", "? x = 5"},
      {"QOut( x = 5 )", "QOut( x = 5 )"},
      {"x == 5", "x == 5"},
      {"x >= 5", "x >= 5"},
      {"x += 1", "x += 1"},
      {":Caption := 'New'", "ScrSetWith():Caption := 'New'"},
      {"x := ':a'", "x := ':a'"},
      {"oForm:Caption := 1", "oForm:Caption := 1"},
      {"x := :Value", "x := ScrSetWith():Value"},
      {"QOut(:a,:b)", "QOut(ScrSetWith():a,ScrSetWith():b)"},
      {"nPos := hb_EnumIndex()", "nPos := Sb_EnumIndex()"},
      {"x := a:", "x := a:"},
  };
  for (const auto& c : cases) EXPECT_EQ(macLimits(c.in), c.out) << c.in;
}

TEST(TextServices, KeywordTexts) {
  struct Case {
    int64_t kind;
    const char* text;
  } cases[] = {{1, ""}, {2, "RETURN"}, {5, "DO WHILE"}, {14, "ENDIF"}, {22, "CATCH  "}, {0, ""}, {23, ""}};
  for (const auto& c : cases) EXPECT_EQ(getScrToken(c.kind), c.text) << c.kind;
  EXPECT_EQ(str(callFunction("GETSCRTOKEN", {Value::integer(20)})), "TRY");
}

TEST(TextServices, ErrorText) {
  auto error = [](int severity, const char* sub, int subCode, const char* desc, const char* op, const char* file,
                  int os) {
    ErrorInfo i;
    i.severity = severity;
    i.subSystem = sub;
    i.subCode = subCode;
    i.description = desc;
    i.operation = op;
    i.filename = file;
    i.osCode = os;
    i.genCode = 1;
    return makeError(i);
  };
  struct Case {
    Value e;
    const char* text;
  } cases[] = {
      {error(2, "BASE", 1003, "Variable does not exist", "FOO", "", 0), "Error BASE/1003  Variable does not exist: FOO"},
      {error(1, "BASE", 1, "Warned", "", "", 0), "Atention BASE/1  Warned"},
      {error(0, "DBFNTX", 1001, "Open error", "USE", "c.dbf", 32), "(DOS Error 32) DBFNTX/1001  Open error: c.dbf"},
      {error(2, "X", 7, "d", "op", "   ", 0), "Error X/7  d: op"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrGetError(c.e), c.text);

  Value bare = error(2, "", 0, "Something", "", "", 0);
  setData(bare, "SUBSYSTEM", Value());
  setData(bare, "SUBCODE", Value());
  setData(bare, "DESCRIPTION", Value());
  EXPECT_EQ(scrGetError(bare), "Error ?\?\?/?\?\?");
  EXPECT_EQ(scrGetError(Value()), "Atention ?\?\?/?\?\?");
  EXPECT_EQ(str(callFunction("SCR_GETERROR", {cases[0].e})), cases[0].text);
}

TEST(TextServices, ScriptVisibleFunctions) {
  Value pieces = callFunction("SCR_LINE2LIST", {Value::string("a;b"), Value(), Value::string(";")});
  ASSERT_TRUE(pieces.isArray());
  EXPECT_EQ(pieces.asArray()->size(), 2u);
  EXPECT_EQ(callFunction("SCR_MACEVAL", {Value::string("  1 + 2 ")}).asInteger(), 3);
  EXPECT_TRUE(callFunction("SCR_MACEVAL", {Value::string("1 +")}).isNil());
  EXPECT_TRUE(callFunction("SCR_MACEVAL", {Value::string("")}).isNil());
  Value block = callFunction("SCR_MACEVAL", {Value::string("2 * 21"), Value(), Value::logical(true)});
  ASSERT_TRUE(block.isBlock());
  EXPECT_EQ(evalBlock(block).asInteger(), 42);
  // The private functions of the engine are not reachable by name.
  for (const char* name : {"READLINE", "TAKEOFFCOMMENT", "TOKENCOUNT", "CHKSYNTAX", "ERRORHANDLER"}) {
    Symbol* s = findSymbol(name);
    EXPECT_TRUE(!s || !s->function) << name;
  }
}

TEST(TextServices, MacEvalReportsTheCompilerErrorToTheScript) {
  Value s = freshScript();
  EXPECT_TRUE(callFunction("SCR_MACEVAL", {Value::string("1 +"), s}).isNil());
  EXPECT_EQ(cError(s), "Error BASE/1449  Syntax error: &");
  EXPECT_TRUE(member(s, "oError").isObject());
  Value s2 = freshScript();
  EXPECT_TRUE(callFunction("SCR_MACEVAL", {Value::string("Len( 'a'"), s2}).isNil());
  EXPECT_EQ(cError(s2), "Unclosed pharentesis");
}
