// Preprocessing: the output format with its line markers, comments and continuations, the include
// directories and the #include check, when the engine's rules enter the context, rules added with
// AddRule, errors from the preprocessor, and compiling and running preprocessed scripts.
#include <filesystem>
#include <fstream>
#include <random>

#include "helpers.h"
#include "runtime/os/os.h"

using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// A script object that preprocesses, with an include path (none given: the INCLUDE variable or
// the current directory decide).
Value ppScript(const std::string* includePath = nullptr) {
  // Assigning goes through a message named with a leading underscore, so "_lPreprocess" sets what
  // a plain member name reads. A null includePath sends no "_cIncludePath" at all, while a pointer
  // to an empty string does send one. The pointer is read during this call and not kept by the
  // helper.
  Value s = freshScript();
  send(s, "_lPreprocess", {Value::logical(true)});
  if (includePath) send(s, "_cIncludePath", {Value::string(*includePath)});
  return s;
}

// Returns what the PreProcess message answers. The same object can be queried afterwards for
// cError, cPPO, oError and aInclude, which is how the tests check that the result and the stored
// state agree.
std::string preProcess(const Value& s, const std::string& text) {
  return str(send(s, "PreProcess", {Value::string(text)}));
}

// A directory of its own with include files in it, removed afterwards.
class PreprocessFiles : public ::testing::Test {
 protected:
  // The name joins a random number with the clock, so test processes running at the same time get
  // separate directories. Creating "sub" creates its parent too, and this must come before the
  // writes because ofstream does not create folders.
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tarvel-pp-" + std::to_string(rd()) + std::to_string(os::epochMilliseconds()));
    fs::create_directories(dir_ / "sub");
    // ANSWER is a plain define and Twice a translation with a parameter, so one include can prove
    // both kinds of rule: Twice( ANSWER ) has to come out as ( 42 * 2 ).
    write("defs.ch", "#define ANSWER 42\n#xtranslate Twice( <x> ) => ( <x> * 2 )\n");
    write("sub/more.ch", "#define MORE 7\n");
  }
  // The overload with an error code keeps a failed removal, such as a file still held open, from
  // throwing out of the teardown. The result is ignored on purpose, as a leftover directory does
  // not change what was tested.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Binary mode keeps line ends exactly as given on every platform. The stream is a temporary that
  // is closed at the end of the statement, so the content is on disk before the next line of a
  // test runs. A name may hold a folder, but that folder must exist.
  void write(const std::string& name, const std::string& content) { std::ofstream(dir_ / name, std::ios::binary) << content; }
  std::string dir() const { return dir_.string(); }

  fs::path dir_;
};

// Sets an environment variable for the length of a test and puts the old value back.
class EnvGuard {
 public:
  // Reads the old value at construction, so the guard has to be declared before the test changes
  // the variable; otherwise it would put the changed value back.
  explicit EnvGuard(const char* name) : name_(name) { had_ = os::getEnv(name_, old_); }
  // Runs on every way out of the test, including the early return of a failed ASSERT, so later
  // tests in the same process see the environment they would have seen without this one.
  ~EnvGuard() {
    if (had_) os::setEnv(name_, old_);
    else os::unsetEnv(name_);
  }

 private:
  std::string name_, old_;
  // Tells a variable that was not set from one set to an empty text. Without it the destructor
  // would leave an empty variable behind where there had been none.
  bool had_;
};

}  // namespace

TEST(Preprocess, OutputFormat) {
  struct Case {
    const char* what;
    std::string source;
    std::string expected;
  };
  const Case cases[] = {
      {"a comment line, a directive and a statement", lines({"* note", "#define X 5", "x := X"}),
       "#00002\r\n#00003x := 5\r\n"},
      {"a statement continued over lines 4 and 5 carries the number 5",
       lines({"a := 1", "", "b := 2", "c := 1 + ;", "2"}), "#00001a := 1\r\n#00002\r\n#00003b := 2\r\n#00005c := 1 + 2\r\n"},
      {"continuation keeps one blank and drops a trailing comment", lines({"c := 1 ; // more", "+2;", "+3"}),
       "#00003c := 1 +2 +3\r\n"},
      {"block comments are dropped whole, the closing line too", lines({"/* one", "still */ x := 1", "*/ y", "z := 1"}),
       "#00004z := 1\r\n"},
      {"a line that opens and closes a comment is that line alone", lines({"/* a */", "x := 1", "/* b */", "y := 2"}),
       "#00002x := 1\r\n#00004y := 2\r\n"},
      {"an inline block comment is left to the preprocessor", lines({"x := 1 /* no */ + 2"}), "#00001x := 1 + 2\r\n"},
      {"// and && lines are emptied by TAKEOFFCOMMENT and keep a bare marker", lines({"// a", "&& b", "x := 1"}),
       "#00001\r\n#00002\r\n#00003x := 1\r\n"},
      {"a // inside a literal stays", lines({"x := '//' + \"&&\" // cut"}), "#00001x := '//' + \"&&\"\r\n"},
      {"a pending continuation at the end of the text is dropped", lines({"x := 1", "y := ;"}), "#00001x := 1\r\n"},
      {"the last line needs no line end", "x := 1\r\ny := 2", "#00001x := 1\r\n#00002y := 2\r\n"},
      {"a skipped branch gives bare markers", lines({"#ifdef NOPE", "x := 1", "#else", "x := 2", "#endif"}),
       "#00001\r\n#00002\r\n#00003\r\n#00004x := 2\r\n#00005\r\n"},
      {"an empty text gives nothing", "", ""},
  };
  for (const Case& c : cases) {
    // A new object for each row, so that cError and cPPO below can come from this source alone.
    Value s = ppScript();
    EXPECT_EQ(preProcess(s, c.source), c.expected) << c.what;
    EXPECT_EQ(cError(s), "") << c.what;
    EXPECT_EQ(str(member(s, "cPPO")), c.expected) << c.what;
  }
}

TEST(Preprocess, CommentErrorsKeepTheOutputSoFar) {
  struct Case {
    std::string source;
    const char* error;
    std::string output;
  };
  const Case cases[] = {
      {lines({"x := 1", "/* a", "/* b", "y := 2"}), "Comments can not be nested", "#00001x := 1\r\n"},
      {lines({"x := 1", "*/", "y := 2"}), "End comment does not match beginning of comment", "#00001x := 1\r\n"},
  };
  for (const Case& c : cases) {
    Value s = ppScript();
    EXPECT_EQ(preProcess(s, c.source), c.output);
    EXPECT_EQ(cError(s), c.error);
    EXPECT_EQ(str(member(s, "cPPO")), c.output);
  }
}

TEST(Preprocess, LineNumbersBeyondFiveDigitsStopTheCompile) {
  std::string text;
  for (int i = 1; i < 100000; ++i) text += "\r\n";
  text += "FUNCTION T()\r\n";
  Value s = ppScript();
  std::string out = preProcess(s, text);
  EXPECT_NE(out.find("#99999\r\n#*****FUNCTION T()\r\n"), std::string::npos);
  // Compile gets the source text, not the output above, because the object preprocesses by itself.
  // The error quotes the whole line, marker included, which shows that "#*****" was not taken off
  // as a line number.
  send(s, "Compile", {Value::string(text)});
  EXPECT_EQ(cError(s),
            "The pre-processor engine must be turned ON to compile this source line: #*****FUNCTION T()");
}

TEST_F(PreprocessFiles, IncludeDirectories) {
  // Declared before the variable is unset so that the guard sees the original value. Unsetting it
  // makes the row with an empty path fall back to the current directory whatever the machine has
  // configured.
  EnvGuard keep("INCLUDE");
  os::unsetEnv("INCLUDE");
  std::string missing = dir() + "/nope";
  struct Case {
    std::string includePath;
    std::vector<std::string> dirs;  // aInclude afterwards
    std::string error;
  };
  // Blanks around an entry are trimmed. A missing directory ends the building with an error: in
  // the last row the first dir() is accepted, the missing one is reported and the dir() after it
  // is not added. Behind a doubled ";" the same missing directory goes unnoticed, since the list
  // has already ended.
  const Case cases[] = {
      {"", {os::currentDir()}, ""},
      {" " + dir() + " ; " + dir() + "/sub", {dir(), dir() + "/sub"}, ""},
      {dir() + ";;" + missing, {dir()}, ""},  // a doubled ";" ends the list
      {dir() + ";" + missing + ";" + dir(), {dir()}, "Include Directory " + missing + " not found"},
  };
  for (const Case& c : cases) {
    Value s = ppScript(&c.includePath);
    // A known text is stored beforehand so that a failure can be told apart from a cleared result:
    // when a directory is missing, cPPO must still read "before".
    send(s, "_cPPO", {Value::string("before")});
    std::string out = preProcess(s, lines({"x := 1"}));
    EXPECT_EQ(cError(s), c.error) << c.includePath;
    EXPECT_EQ(out, c.error.empty() ? "#00001x := 1\r\n" : "") << c.includePath;
    EXPECT_EQ(str(member(s, "cPPO")), c.error.empty() ? out : "before") << c.includePath;
    Value dirs = member(s, "aInclude");
    // Has to be an ASSERT, because the loop below reads the array's items and must not run on
    // another kind of value.
    ASSERT_TRUE(dirs.isArray());
    std::vector<std::string> got;
    for (const Value& d : dirs.asArray()->items) got.push_back(str(d));
    // Compares the order as well as the content, as the directories are expected in the order of
    // the path.
    EXPECT_EQ(got, c.dirs) << c.includePath;
  }
}

TEST_F(PreprocessFiles, IncludeDirectoriesAreBuiltOnce) {
  // The good directory stands first, so it is accepted before the missing one raises the error.
  // The second run depends on that entry being left in the list.
  std::string missing = dir() + ";" + dir() + "/nope";
  Value s = ppScript(&missing);
  EXPECT_EQ(preProcess(s, "x := 1"), "");
  EXPECT_EQ(cError(s), "Include Directory " + dir() + "/nope not found");
  // The directories accepted before the missing one stay, and nothing is checked again.
  send(s, "_cIncludePath", {Value::string(dir() + "/also-missing")});
  // The path now names a directory that does not exist, yet no error comes, and defs.ch is found
  // through the entry left by the failed first run. Changing the include path after the first
  // PreProcess therefore has no effect on the object.
  EXPECT_EQ(preProcess(s, lines({"#include 'defs.ch'", "x := ANSWER"})), "#00001\r\n#00002x := 42\r\n");
  EXPECT_EQ(cError(s), "");
}

TEST_F(PreprocessFiles, IncludeVariableIsTheDefaultPath) {
  EnvGuard keep("INCLUDE");
  // Each file is in just one of the two directories, more.ch in "sub" and defs.ch in its parent,
  // so resolving both needs both entries of the variable.
  os::setEnv("INCLUDE", dir() + "/sub;" + dir());
  Value s = ppScript();
  EXPECT_EQ(preProcess(s, lines({"#include \"more.ch\"", "#include \"defs.ch\"", "x := MORE + ANSWER"})),
            "#00001\r\n#00002\r\n#00003x := 7 + 42\r\n");
  EXPECT_EQ(member(s, "aInclude").asArray()->size(), 2u);
}

TEST_F(PreprocessFiles, IncludeCheck) {
  std::string path = dir();
  struct Case {
    std::string line;
    std::string error;  // "" when the file is found
  };
  // The directive's word matches in any case, both quote styles and angle brackets are accepted,
  // and a comment may follow the name. The error quotes the name without its delimiters, and a
  // directive without a name is reported with an empty one.
  const Case cases[] = {
      {"#include \"defs.ch\"", ""},
      {"#include 'defs.ch'", ""},
      {"#INCLUDE    \"defs.ch\"   // a comment", ""},
      {"#include \"sub/more.ch\"", ""},
      {"#include \"" + dir() + "/defs.ch\"", ""},  // a path of its own
      {"#include <defs.ch>", ""},          // searched like "defs.ch"
      {"#include \"sub\\more.ch\"", ""},  // a backslash separates folders everywhere
      {"#include <missing.ch>", "Can't open #include file: 'missing.ch'"},
      {"#include \"missing.ch\"", "Can't open #include file: 'missing.ch'"},
      {"#include \"sub\"", "Can't open #include file: 'sub'"},  // a directory is no file
      {"#include", "Can't open #include file: ''"},
  };
  for (const Case& c : cases) {
    Value s = ppScript(&path);
    std::string out = preProcess(s, lines({"x := 1", c.line, "y := 2"}));
    EXPECT_EQ(cError(s), c.error) << c.line;
    EXPECT_EQ(out, c.error.empty() ? "#00001x := 1\r\n#00002\r\n#00003y := 2\r\n" : "") << c.line;
    EXPECT_EQ(str(member(s, "cPPO")), out) << c.line;
  }
}

// An #include in a branch that #if leaves out is neither opened nor checked; in a branch it takes,
// a missing file stops the run as anywhere else.
TEST_F(PreprocessFiles, IncludesInBranchesLeftOutAreNotChecked) {
  std::string path = dir();
  Value s = ppScript(&path);
  // __NOWHERE__ is not defined, so the missing file sits in the branch left out and the #else
  // branch loads defs.ch. ANSWER turning into 42 proves that this second include was really read
  // and not merely skipped without an error.
  EXPECT_EQ(preProcess(s, lines({"#ifdef __NOWHERE__", "#include \"missing.ch\"", "#else", "#include 'defs.ch'",
                                 "#endif", "y := ANSWER"})),
            "#00001\r\n#00002\r\n#00003\r\n#00004\r\n#00005\r\n#00006y := 42\r\n");
  EXPECT_EQ(cError(s), "");
  preProcess(s, lines({"#ifndef __NOWHERE__", "#include \"missing.ch\"", "#endif"}));
  EXPECT_EQ(cError(s), "Can't open #include file: 'missing.ch'");
}

TEST_F(PreprocessFiles, IncludedRulesApplyAndAnUnreadableIncludeIsReported) {
  std::string path = dir();
  // The result names <y>, which the pattern does not have, so the rule is malformed. The file
  // itself exists, so finding it succeeds and the error arises when its content is read.
  write("bad.ch", "#xtranslate Foo( <x> ) => <y>\n");
  Value s = ppScript(&path);
  EXPECT_EQ(preProcess(s, lines({"#include 'defs.ch'", "y := Twice( ANSWER )"})), "#00001\r\n#00002y := ( 42 * 2 )\r\n");
  // An error inside an included file comes back as the preprocessor's error.
  std::string out = preProcess(s, lines({"x := 1", "#include 'bad.ch'", "y := 2"}));
  // The line before the include is kept here, whereas an include file that cannot be found leaves
  // no output.
  EXPECT_EQ(out, "#00001x := 1\r\n");
  EXPECT_NE(cError(s), "");
  ErrorView e = ErrorView::of(member(s, "oError"));
  EXPECT_EQ(e.subSystem, "PP");
  EXPECT_EQ(e.description, cError(s));
}

TEST(Preprocess, EngineRulesEnterAtTheFirstFunctionLine) {
  struct Case {
    const char* what;
    std::string source;
    std::string expected;
  };
  // The switch is a source line that starts with FUNCTION in capitals at the first column. The
  // indented row shows that the source is what counts: its output reads "FUNCTION Main()" without
  // blanks, yet TRY after it stays as it is. HB_CLASS_CH_ differs from __TARVEL__ in being defined
  // without any FUNCTION line. A rule giving two statements, as CLASS does, joins them with ";" so
  // that one source line stays one output line.
  const Case cases[] = {
      {"rules in force from FUNCTION on",
       lines({"FUNCTION Main()", "CLASS Foo FROM Bar", "DATA n INIT 3", "METHOD Area CLASS Foo", "::n := Self",
              "ENDCLASS"}),
       "#00001FUNCTION Main()\r\n#00002FUNCTION Foo();ScrNewClass( \"Foo\", \"Bar\" )\r\n"
       "#00003ScrDataClass( \"n\", 3)\r\n#00004FUNCTION Foo_Area\r\n#00005ScrSelf():n := ScrSelf()\r\n"
       "#00006ScrEndClass();RETURN ScrObject()\r\n"},
      {"none before the first FUNCTION line", lines({"TRY", "FUNCTION Main()", "TRY", "CATCH e", "END WITH"}),
       "#00001TRY\r\n#00002FUNCTION Main()\r\n#00003TRY_SCR\r\n#00004CATCH_SCR e\r\n#00005END_WITH\r\n"},
      {"Function is not FUNCTION", lines({"Function Main()", "CLASS Foo", "TRY"}),
       "#00001Function Main()\r\n#00002CLASS Foo\r\n#00003TRY\r\n"},
      {"an indented FUNCTION does not count", lines({"  FUNCTION Main()", "TRY"}), "#00001FUNCTION Main()\r\n#00002TRY\r\n"},
      {"__TARVEL__ is defined from FUNCTION on",
       lines({"#ifdef __TARVEL__", "a := 1", "#endif", "FUNCTION Main()", "#ifdef __TARVEL__", "b := 1", "#endif"}),
       "#00001\r\n#00002\r\n#00003\r\n#00004FUNCTION Main()\r\n#00005\r\n#00006b := 1\r\n#00007\r\n"},
      {"the class header's guard keeps its rules out",
       lines({"#ifdef HB_CLASS_CH_", "x := 1", "#endif"}), "#00001\r\n#00002x := 1\r\n#00003\r\n"},
  };
  for (const Case& c : cases) {
    Value s = ppScript();
    EXPECT_EQ(preProcess(s, c.source), c.expected) << c.what;
  }
  // Each PreProcess starts again from the standard rules: the engine's rules and the script's own
  // defines do not reach the next one.
  Value s = ppScript();
  // This run leaves both kinds of leftovers that could leak: a define of the script and the
  // engine's rules, brought in by the FUNCTION line. In the next run TRY and MINE must both come
  // out unchanged.
  preProcess(s, lines({"#define MINE 1", "FUNCTION Main()"}));
  EXPECT_EQ(preProcess(s, lines({"TRY", "x := MINE"})), "#00001TRY\r\n#00002x := MINE\r\n");
}

// Each engine rule on its own, through a context of the run time's preprocessor that holds the
// standard set, "#DEFINE HB_CLASS_CH_" and the engine's rules, as PreProcess builds it.
TEST(Preprocess, EachEngineRuleTranslates) {
  Value ctx = callFunction("__PP_INIT");
  ASSERT_TRUE(ctx.isObject());
  callFunction("__PP_ADDRULE", {ctx, Value::string("#DEFINE HB_CLASS_CH_")});
  for (const char* rule : engineRules()) callFunction("__PP_ADDRULE", {ctx, Value::string(rule)});
  // The rows run in order through one context, so the last three belong together: #ifdef opens a
  // branch, "? 1" is translated because __TARVEL__ is defined, and #endif closes it again. METHOD
  // has three forms: alone it declares, with INLINE its body becomes a string in which "::" is
  // already ScrSelf():, and with CLASS it opens the function TPoint_Move.
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"CLASS TPoint", "FUNCTION TPoint();ScrNewClass( \"TPoint\" )"},
      {"CLASS TPoint3 FROM TPoint", "FUNCTION TPoint3();ScrNewClass( \"TPoint3\", \"TPoint\" )"},
      {"DATA nX INIT 10", "ScrDataClass( \"nX\", 10)"},
      {"DATA nY", "ScrDataClass( \"nY\",)"},
      {"COMPONENT oChild INIT NIL", "ScrDataClass( \"oChild\", NIL)"},
      {"METHOD Move", "ScrMethodClass( \"Move\" )"},
      {"METHOD Len INLINE ::nX * 2", "ScrInLineClass( \"Len\", \"ScrSelf():nX * 2\" )"},
      {"METHOD Move CLASS TPoint", "FUNCTION TPoint_Move"},
      {"ENDCLASS", "ScrEndClass();RETURN ScrObject()"},
      {"END CLASS", "ScrEndClass();RETURN ScrObject()"},
      {"TRY", "TRY_SCR"},
      {"CATCH oErr", "CATCH_SCR oErr"},
      {"CATCH", "CATCH_SCR"},
      {"FINALLY", "FINALLY_SCR"},
      {"END WITH", "END_WITH"},
      {"x := Super:New() + HB_QWITH():nA + Self:nB", "x := ScrSelf():__Super():New() + ScrSetWith():nA + ScrSelf():nB"},
      {"#ifdef __TARVEL__", ""},
      {"? 1", "QOut( 1 )"},
      {"#endif", ""},
  };
  for (const auto& [in, out] : steps) {
    Value got = callFunction("__PP_PROCESS", {ctx, Value::string(in)});
    // An answer that is not a string is turned into a readable text, so the row fails with its
    // input shown instead of asking a wrong type for its string.
    EXPECT_EQ(got.isString() ? std::string(got.asString()) : "<not a string>", out) << in;
  }
}

TEST(Preprocess, EngineRulesWinOverRulesOfTheSameForm) {
  Value s = ppScript();
  send(s, "AddRule", {Value::string("#xcommand TRY => MyTry()")});
  EXPECT_EQ(preProcess(s, lines({"TRY", "FUNCTION Main()", "TRY"})), "#00001MyTry()\r\n#00002FUNCTION Main()\r\n#00003TRY_SCR\r\n");
}

TEST(Preprocess, AddRulePersists) {
  Value s = ppScript();
  Value rule = Value::string("#define ANSWER 42");
  // AddRule answers with the text of the rule it was given. Each rule is also kept in aUserRules,
  // from which the count is checked below.
  EXPECT_EQ(str(send(s, "AddRule", {rule})), "#define ANSWER 42");
  send(s, "AddRule", {Value::string("#xtranslate Twice( <x> ) => ( <x> * 2 )")});
  const std::string text = lines({"x := Twice( ANSWER )"});
  const std::string expected = "#00001x := ( 42 * 2 )\r\n";
  EXPECT_EQ(preProcess(s, text), expected);
  EXPECT_EQ(preProcess(s, text), expected);
  // Reset does not remove user rules: the same text still translates and both entries are still in
  // the list.
  send(s, "Reset");
  EXPECT_EQ(preProcess(s, text), expected);
  EXPECT_EQ(member(s, "aUserRules").asArray()->size(), 2u);
  // Another object, preprocessed in between, does not have them.
  Value other = ppScript();
  EXPECT_EQ(preProcess(other, text), "#00001x := Twice( ANSWER )\r\n");
  EXPECT_EQ(member(other, "aUserRules").asArray()->size(), 0u);
  // Repeated after the other object's run, which went without these rules, to show that the
  // object's own rules are applied again on each run and do not depend on who preprocessed last.
  EXPECT_EQ(preProcess(s, text), expected);
}

TEST(Preprocess, ErrorsOfThePreprocessor) {
  // A malformed directive of the script is caught: its description, the error object and the
  // output produced before it.
  Value s = ppScript();
  std::string out = preProcess(s, lines({"x := 1", "#xtranslate A( <x> ) => <y>", "y := 2"}));
  EXPECT_EQ(out, "#00001x := 1\r\n");
  EXPECT_EQ(str(member(s, "cPPO")), out);
  ErrorView e = ErrorView::of(member(s, "oError"));
  EXPECT_EQ(e.subSystem, "PP");
  EXPECT_EQ(e.severity, 2);
  EXPECT_NE(e.description, "");
  EXPECT_EQ(cError(s), e.description);

  // A malformed user rule is not caught by PreProcess: it reaches the caller's error handler.
  Value t = ppScript();
  send(t, "AddRule", {Value::string("#xcommand => nothing")});
  Value error;
  // The lambda is expected to raise, and the error object is taken from the handler, not from the
  // script's oError. The source "x := 1" is harmless, so the error can come from the rule alone.
  EXPECT_TRUE(catchErrors([&] { send(t, "PreProcess", {Value::string("x := 1")}); }, &error));
  EXPECT_EQ(ErrorView::of(error).subSystem, "PP");
}

TEST(Preprocess, CompileReportsAMalformedUserRule) {
  Value s = ppScript();
  // The optional part opened with "[" is never closed, which makes the rule malformed. Unlike a
  // direct PreProcess, Compile catches the error, answers false and stores it in oError.
  send(s, "AddRule", {Value::string("#command FOO [ => x")});
  EXPECT_FALSE(send(s, "Compile", {Value::string(lines({"FUNCTION T()", "RETURN 1"}))}).asLogical());
  ErrorView e = ErrorView::of(member(s, "oError"));
  EXPECT_EQ(e.subSystem, "PP");
  EXPECT_EQ(cError(s), e.description);
  EXPECT_FALSE(send(s, "IsFunction", {Value::string("T")}).asLogical());
  // A failed preprocess stops Compile before anything is registered.
  std::string bad = "nowhere-" + std::to_string(os::epochMilliseconds());
  // A relative name with the clock in it is not expected to exist, so building the include
  // directories fails before the source, which is valid, can be compiled.
  Value t = ppScript(&bad);
  EXPECT_FALSE(send(t, "Compile", {Value::string(lines({"FUNCTION T()", "RETURN 1"}))}).asLogical());
  EXPECT_EQ(cError(t), "Include Directory " + bad + " not found");
  EXPECT_FALSE(send(t, "IsFunction", {Value::string("T")}).asLogical());
}

TEST(Preprocess, CompileErrorsCarryTheSourceLine) {
  struct Case {
    std::string source;
    const char* error;
    int64_t line;
  };
  const Case cases[] = {
      {lines({"* header", "/* block", "comment", "*/", "#define N 1", "FUNCTION T()", "LOCAL x := ;", "N",
              "x := Max( x, 2", "RETURN x"}),
       "Unclosed pharentesis", 9},
      {lines({"FUNCTION T()", "", "// note", "x := 1", "RETURN x"}), "", 0},
      {lines({"x := 1", "FUNCTION T()"}), "Statement outside of procedure or function", 1},
      {lines({"FUNCTION T()", "IF .T.", "", "RETURN 1"}), "IF-ENDIF unbalanced structures", 5},
  };
  for (const Case& c : cases) {
    Value s = ppScript();
    send(s, "Compile", {Value::string(c.source)});
    EXPECT_EQ(cError(s), c.error) << c.source;
    // The line is compared when an error is expected; the 0 in the row that compiles is not
    // checked.
    if (*c.error) {
      EXPECT_EQ(nLine(s), c.line) << c.source;
    }
  }
}

TEST(Preprocess, ScriptsRunThroughTheEngineRules) {
  struct Case {
    const char* what;
    std::string source;
    const char* result;
  };
  // BAD expands to 1 + 'a', which fails at run time with "+" as the operation; 'none' would come
  // back if the CATCH part had not run. That script writes try and catch in small letters, so
  // these rules match in any case, unlike the FUNCTION line that brings them in.
  const Case cases[] = {
      {"TRY and CATCH",
       lines({"#define BAD 1 + 'a'", "FUNCTION T()", "LOCAL e, r := 'none'", "try", "   r := BAD", "catch e",
              "   r := e:Operation", "end", "RETURN r"}),
       "+"},
      {"WITH OBJECT and END WITH",
       lines({"FUNCTION T()", "LOCAL o := ErrorNew()", "WITH OBJECT o", "   :Operation := 'set'", "END WITH",
              "RETURN o:Operation"}),
       "set"},
      {"__TARVEL__ inside a function",
       lines({"FUNCTION T()", "#ifdef __TARVEL__", "RETURN 'tarvel'", "#else", "RETURN 'other'", "#endif"}), "tarvel"},
      {"a standard command", lines({"FUNCTION T()", "LOCAL a, b", "STORE 's' TO a, b", "RETURN a + b"}), "ss"},
  };
  for (const Case& c : cases) {
    Value s = ppScript();
    // An ASSERT, since running a script that did not compile would only hide the compile error,
    // which is printed here with the row's name.
    ASSERT_TRUE(send(s, "Compile", {Value::string(c.source)}).asLogical()) << c.what << ": " << cError(s);
    EXPECT_EQ(str(run(s)), c.result) << c.what;
    EXPECT_EQ(cError(s), "") << c.what;
  }
}

TEST(Preprocess, TheContextIsSharedWithScripts) {
  Value s = ppScript();
  send(s, "AddRule", {Value::string("#define SHARED 5")});
  preProcess(s, lines({"FUNCTION Main()"}));
  Value context = callFunction("SCR_GETPPP");
  ASSERT_TRUE(context.isObject());
  // The context holds the rules of the script preprocessed last, engine rules included.
  EXPECT_EQ(str(callFunction("__PP_PROCESS", {context, Value::string("TRY; x := SHARED")})), "TRY_SCR; x := 5");
  // AddRules adds the engine's rules to the context as it stands.
  preProcess(s, lines({"x := 1"}));
  // The context was fetched before this last run and yet shows its effect: with no FUNCTION line
  // the engine's rules are gone and TRY stays as it is. PreProcess thus refills the same context
  // instead of making a new one.
  EXPECT_EQ(str(callFunction("__PP_PROCESS", {context, Value::string("TRY")})), "TRY");
  EXPECT_TRUE(send(s, "AddRules").isNil());
  EXPECT_EQ(str(callFunction("__PP_PROCESS", {context, Value::string("TRY")})), "TRY_SCR");
  // Compares identity, not content: scripts that hold the context from an earlier call keep
  // working on the one the engine uses.
  EXPECT_TRUE(callFunction("SCR_GETPPP").asObject() == context.asObject());
}

TEST_F(PreprocessFiles, ExistDirDoesNotMoveTheCurrentDirectory) {
  std::string before = os::currentDir();
  write("plain.txt", "x");
  struct Case {
    Value arg;
    bool exists;
  };
  // A trailing slash and "." are accepted. A plain file is not a directory, and nil or a number
  // gives false where an error might be expected.
  const Case cases[] = {
      {Value::string(dir()), true},
      {Value::string(dir() + "/sub"), true},
      {Value::string(dir() + "/"), true},
      {Value::string("."), true},
      {Value::string(dir() + "/plain.txt"), false},
      {Value::string(dir() + "/nope"), false},
      {Value::string(""), false},
      {Value(), false},
      {Value::integer(1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(callFunction("EXISTDIR", {c.arg}).asLogical(), c.exists) << displayText(c.arg);
    // Checked after each row because the current directory belongs to the whole process: a probe
    // that changed into the directory and stayed there would upset every relative path used later.
    EXPECT_EQ(os::currentDir(), before);
  }
}
