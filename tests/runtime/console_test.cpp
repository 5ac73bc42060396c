// The console and the process: `?` output and where SET CONSOLE / ALTERNATE / PRINTER / DEVICE
// send it, the teletype screen's cursor arithmetic, the keyboard buffer, and the environment,
// clock and version functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "runtime/os/os.h"
#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

std::string stdoutOf(const std::function<void()>& body) {
  os::flushStdout();
  testing::internal::CaptureStdout();
  body();
  os::flushStdout();
  return testing::internal::GetCapturedStdout();
}

class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    initRuntime();
    Settings::reset();
    Settings::at(_SET_EOL) = S("\n");
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tarvel-console-" + std::to_string(rd()) + std::to_string(os::epochMilliseconds()));
    fs::create_directories(dir_);
    // Bring the teletype to a known state: a fresh line, cursor home.
    stdoutOf([] {
      call("QOUT");
      call("SCROLL");
    });
  }
  void TearDown() override {
    for (int id : {_SET_ALTFILE, _SET_PRINTFILE, _SET_EXTRAFILE}) call("SET", {N(id), S("")});
    call("HB_KEYCLEAR");
    Settings::reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string readRaw(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

}  // namespace

TEST_F(Console, QOutStartsALineAndSeparatesValuesByOneBlank) {
  EXPECT_EQ(stdoutOf([] { call("QOUT", {S("a"), L(true), Value(), L(false)}); }), "\na .T. NIL .F.");
  EXPECT_EQ(stdoutOf([] { call("QQOUT", {S("x"), S("y")}); }), "x y");
  EXPECT_EQ(stdoutOf([] { call("QOUT"); }), "\n");
  // A line end without LF, so that no platform's text-mode reading of the capture changes it.
  Settings::at(_SET_EOL) = S("<eol>");
  EXPECT_EQ(stdoutOf([] { call("QOUT", {S("w")}); }), "<eol>w");
  EXPECT_EQ(stdoutOf([] { call("OUTSTD", {S("o"), S("p")}); }), "o p");
  EXPECT_EQ(stdoutOf([] { call("FWRITE", {N(1), S("via handle 1")}); }), "via handle 1");

  testing::internal::CaptureStderr();
  call("OUTERR", {S("to"), S("stderr")});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
}

TEST_F(Console, ConsoleAlternateAndExtraFilesReceiveStreamingOutput) {
  call("SET", {N(_SET_ALTFILE), S(path("alt")), L(false)});  // gets the default extension
  call("SET", {N(_SET_ALTERNATE), S("ON")});
  call("SET", {N(_SET_EXTRAFILE), S(path("extra.log"))});
  call("SET", {N(_SET_EXTRA), L(true)});
  call("SET", {N(_SET_CONSOLE), L(false)});
  EXPECT_EQ(stdoutOf([] {
              call("QOUT", {S("one")});
              call("QQOUT", {S("two")});
              call("DEVOUT", {S("[say]")});  // @ ... SAY goes to the screen only
            }),
            "[say]");
  call("SET", {N(_SET_CONSOLE), L(true)});
  EXPECT_EQ(text(call("SET", {N(_SET_ALTFILE), S("")})), path("alt"));  // closes the file
  EXPECT_EQ(stdoutOf([] { call("QOUT", {S("three")}); }), "\nthree");
  EXPECT_EQ(readRaw("alt.txt"), "\nonetwo");
  EXPECT_EQ(readRaw("extra.log"), "\nonetwo\nthree");

  // Additive mode appends; otherwise the file starts over.
  call("SET", {N(_SET_ALTFILE), S(path("alt.txt")), L(true)});
  stdoutOf([] { call("QQOUT", {S("+more")}); });
  call("SET", {N(_SET_ALTFILE), S("")});
  EXPECT_EQ(readRaw("alt.txt"), "\nonetwo+more");
  call("SET", {N(_SET_ALTFILE), S(path("alt.txt")), L(false)});
  call("SET", {N(_SET_ALTFILE), S("")});
  EXPECT_EQ(readRaw("alt.txt"), "");

  // Once the SET table no longer names the file, nothing more reaches it.
  call("SET", {N(_SET_ALTFILE), S(path("alt.txt"))});
  Settings::reset();
  Settings::at(_SET_EOL) = S("\n");
  call("SET", {N(_SET_ALTERNATE), L(true)});
  stdoutOf([] { call("QOUT", {S("stray")}); });
  EXPECT_EQ(readRaw("alt.txt"), "");
}

TEST_F(Console, AFileThatCannotBeOpenedIsACreateErrorAndAPipeIsNeverStarted) {
  for (std::string name : {path("nodir/alt.txt"), std::string("|cat > ") + path("piped.txt")}) {
    Value error;
    ASSERT_TRUE(catchErrors([&] { call("SET", {N(_SET_PRINTFILE), S(name)}); }, &error)) << name;
    ErrorView e = ErrorView::of(error);
    EXPECT_EQ(e.genCode, EG_CREATE);
    EXPECT_EQ(e.filename, name);
    EXPECT_NE(e.osCode, 0);
    EXPECT_EQ(text(Settings::at(_SET_PRINTFILE)), "");
  }
  EXPECT_FALSE(fs::exists(dir_ / "piped.txt"));
}

TEST_F(Console, TheCursorMovesLikeATeletype) {
  EXPECT_EQ(stdoutOf([] {
              call("DEVPOS", {N(2), N(3)});
              call("DEVOUT", {S("x")});
            }),
            "\n\n   x");
  EXPECT_EQ(call("ROW").asInteger(), 2);
  EXPECT_EQ(call("COL").asInteger(), 4);
  EXPECT_EQ(stdoutOf([] {
              call("SETPOS", {N(2), N(6)});  // further along the same line: blanks
              call("DISPOUT", {S("y")});
              call("SETPOS", {N(2), N(1)});  // back: a new line
              call("DEVOUT", {S("z")});
              call("DISPOUTAT", {N(4), N(0), S("w")});
            }),
            "  y\n z\n\nw");
  EXPECT_EQ(stdoutOf([] {
              call("SETPOS", {N(10), N(0)});  // a move alone writes nothing
              call("SETPOS", {N(5), N(2)});
              call("QOUT", {S("q")});  // `?` starts its line from the cursor
            }),
            "\n  \nq");
  EXPECT_EQ(call("ROW").asInteger(), 6);
  EXPECT_EQ(call("COL").asInteger(), 1);

  // CLS: the cursor goes home and what follows starts on a fresh line.
  EXPECT_EQ(stdoutOf([] {
              call("QQOUT", {S("half")});
              call("SCROLL");
              call("DEVOUT", {S("top")});
            }),
            "half\ntop");
  EXPECT_EQ(call("ROW").asInteger(), 0);
  EXPECT_EQ(call("COL").asInteger(), 3);

  EXPECT_EQ(call("MAXROW").asInteger(), 24);
  EXPECT_EQ(call("MAXCOL").asInteger(), 79);
  call("SETPOS", {N(500), N(0)});
  EXPECT_EQ(call("ROW").asInteger(), 24);
  EXPECT_TRUE(call("SETMODE", {N(50), N(132)}).asLogical());
  EXPECT_EQ(call("MAXROW").asInteger(), 49);
  EXPECT_FALSE(call("SETMODE", {N(0), N(80)}).asLogical());
  EXPECT_TRUE(call("SETMODE", {N(25), N(80)}).asLogical());

}

TEST_F(Console, ThePrinterIsTheFileOfSetPrinterTo) {
  call("SET", {N(_SET_PRINTFILE), S(path("out.prn")), L(false)});
  call("SET", {N(_SET_DEVICE), S("PRINTER")});
  std::string screen = stdoutOf([] {
    call("DEVPOS", {N(1), N(2)});
    call("DEVOUT", {S("p")});
    call("DEVPOS", {N(1), N(5)});
    call("DEVOUTPICT", {S("q"), S("@!")});
  });
  EXPECT_EQ(screen, "");
  EXPECT_EQ(call("PROW").asInteger(), 1);
  EXPECT_EQ(call("PCOL").asInteger(), 6);
  call("DEVPOS", {N(0), N(0)});  // above the current row: a new page
  call("SET", {N(_SET_DEVICE), S("SCREEN")});
  call("SET", {N(_SET_PRINTER), L(true)});
  call("SET", {N(_SET_CONSOLE), L(false)});
  call("QOUT", {S("r")});
  call("__EJECT");
  EXPECT_EQ(call("PROW").asInteger(), 0);
  call("SET", {N(_SET_PRINTFILE), S("")});
  EXPECT_EQ(readRaw("out.prn"), "\n  p  Q\f\nr\f");
}

TEST_F(Console, TheKeyboardBufferFeedsInkey) {
  call("__KEYBOARD", {S("ab")});
  EXPECT_EQ(call("NEXTKEY").asInteger(), 'a');
  EXPECT_EQ(call("INKEY").asInteger(), 'a');
  EXPECT_EQ(call("LASTKEY").asInteger(), 'a');
  call("HB_KEYPUT", {N(28)});
  call("HB_KEYPUT", {Value::array(make<Array>())});
  Value keys = Value::array(make<Array>());
  keys.asArray()->items = {N(13), S("xy")};
  call("HB_KEYPUT", {keys});
  std::vector<int64_t> got;
  for (int64_t k; (k = call("INKEY", {N(0)}).asInteger()) != 0;) got.push_back(k);
  EXPECT_EQ(got, (std::vector<int64_t>{'b', 28, 13, 'x', 'y'}));
  EXPECT_EQ(call("LASTKEY").asInteger(), 'y');
  call("__KEYBOARD", {S("z")});
  call("__KEYBOARD");  // replaces the buffer with nothing
  EXPECT_EQ(call("NEXTKEY").asInteger(), 0);
}

TEST_F(Console, ColourAndCursorAnswerTheirOldValues) {
  EXPECT_EQ(text(call("SETCOLOR", {S("GR+/B")})), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(text(call("SETCOLOR", {N(3)})), "GR+/B");
  EXPECT_EQ(text(call("SETCOLOR")), "GR+/B");
  EXPECT_EQ(call("SETCURSOR", {N(0)}).asInteger(), 1);
  EXPECT_EQ(call("SETCURSOR", {N(-2)}).asInteger(), 0);
  EXPECT_EQ(call("SETCURSOR").asInteger(), 0);
}

TEST(Process, EnvironmentVariables) {
  std::random_device rd;
  std::string name = "TARVEL_TEST_" + std::to_string(rd());
  EXPECT_EQ(text(call("GETENV", {S(name)})), "");
  EXPECT_EQ(text(call("HB_GETENV", {S(name), S("fallback")})), "fallback");
  EXPECT_TRUE(call("HB_SETENV", {S(name), S("value 1")}).asLogical());
  EXPECT_EQ(text(call("GETENV", {S(name)})), "value 1");
  EXPECT_EQ(text(call("HB_GETENV", {S(name), S("fallback")})), "value 1");
  EXPECT_TRUE(call("HB_SETENV", {S(name)}).asLogical());  // no value: removes it
  EXPECT_EQ(text(call("HB_GETENV", {S(name), S("gone")})), "gone");
  EXPECT_FALSE(call("HB_SETENV", {S("A=B"), S("x")}).asLogical());
  EXPECT_FALSE(call("HB_SETENV", {S(""), S("x")}).asLogical());
  EXPECT_EQ(text(call("GETENV", {N(1)})), "");
}

TEST(Process, NamesClocksAndLineEnds) {
  initRuntime();
  EXPECT_EQ(text(call("VERSION")).rfind("Tarvel ", 0), 0u);
  EXPECT_FALSE(text(call("OS")).empty());
  EXPECT_NE(text(call("HB_COMPILER")).find("-bit)"), std::string::npos);
  EXPECT_EQ(text(call("HB_OSNEWLINE")), os::newLine());
  Settings::at(_SET_EOL) = S("|");
  EXPECT_EQ(text(call("HB_EOL")), "|");
  Settings::reset();
  EXPECT_GT(call("MEMORY", {N(0)}).asInteger(), 0);

  int64_t before = call("HB_MILLISECONDS").asInteger();
  call("HB_IDLESLEEP", {Value::number(0.05, 2)});
  EXPECT_GE(call("HB_MILLISECONDS").asInteger() - before, 40);

  Value old = call("HB_CDPSELECT", {S("UTF8")});
  EXPECT_EQ(text(call("HB_CDPSELECT", {old})), "UTF8");
  EXPECT_EQ(text(call("HB_CDPOS")), text(old));
}
