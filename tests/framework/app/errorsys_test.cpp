// The default error block: the dialog answered with each of its buttons, the error log, and the
// texts of the framework in three languages.
#include "gui.h"

#include <fstream>
#include <sstream>

namespace tarvel::fw {
void resetLanguage();
}

namespace tarvel::fw::test {
namespace {

Value argError(bool retry, bool dflt) {
  ErrorInfo info;
  info.genCode = EG_ARG;
  info.subCode = 1081;
  info.operation = "+";
  info.args = list({str("abc"), Value::integer(5)});
  info.canRetry = retry;
  info.canDefault = dflt;
  return makeError(info);
}

std::string readLog() {
  std::ifstream in("Error.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void setLanguage(WORD lang, WORD sub) {
  SetThreadLocale(MAKELCID(MAKELANGID(lang, sub), SORT_DEFAULT));
  resetLanguage();
}

struct DialogSeen {
  bool found = false;
  std::vector<std::string> buttons;
  std::string message;
};

// When the error dialog is up: notes its buttons and text, then `answer` acts on it.
void answerDialog(DialogSeen& seen, std::function<void(HWND)> answer, const char* shot = nullptr) {
  after(200, [&seen, answer, shot] {
    HWND h = findWindow("TErrorForm");
    if (!h) return;
    seen.found = true;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char cls[64] = {};
      GetClassNameA(c, cls, sizeof cls);
      if (_stricmp(cls, "TButton") == 0) seen.buttons.push_back(windowText(c));
      else if (seen.message.empty()) seen.message = windowText(c);
    }
    if (shot) screenshot(h, shot);
    answer(h);
  });
  after(8000, [] {
    if (HWND h = findWindow("TErrorForm")) DestroyWindow(h);
  });
}

void click(HWND dialog, const char* text) {
  HWND b = findChild(dialog, text);
  if (b) PostMessageA(b, BM_CLICK, 0, 0);
}

}  // namespace

TEST(ErrorDialog, EachButtonGivesItsAnswer) {
  setLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  ASSERT_TRUE(currentErrorBlock().isBlock());
  {
    DialogSeen seen;
    answerDialog(seen, [](HWND h) { click(h, "&Retry"); }, "error_dialog");
    Value r = launchError(argError(true, true));
    EXPECT_TRUE(seen.found);
    EXPECT_TRUE(r.isLogical() && r.asLogical());
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"&Quit", "&Retry", "&Ignore", "&Details >>>"}));
    EXPECT_NE(seen.message.find("Error BASE/1081  Argument error: +"), std::string::npos) << seen.message;
    EXPECT_NE(seen.message.find("Arguments: ( [ 1] = Type: C Val: abc [ 2] = Type: N Val: 5)"), std::string::npos)
        << seen.message;
    cancelTimers();
  }
  {
    DialogSeen seen;
    answerDialog(seen, [](HWND h) { click(h, "&Ignore"); });
    Value r = launchError(argError(true, true));
    EXPECT_TRUE(r.isLogical() && !r.asLogical());
    cancelTimers();
  }
  // Quit, Enter on the default button and Esc all break out with the error object.
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
  } breaking[] = {
      {"Quit", [](HWND h) { click(h, "&Quit"); }},
      {"Enter", [](HWND h) { PostMessageA(GetFocus() ? GetFocus() : h, WM_KEYDOWN, VK_RETURN, 0); }},
      {"Esc", [](HWND h) { PostMessageA(GetFocus() ? GetFocus() : h, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"close box", [](HWND h) { PostMessageA(h, WM_CLOSE, 0, 0); }},
  };
  for (const Case& c : breaking) {
    SCOPED_TRACE(c.name);
    DialogSeen seen;
    answerDialog(seen, c.act);
    Value error = argError(false, false);
    bool broke = false;
    try {
      launchError(error);
    } catch (BreakException& b) {
      broke = b.value.isObject() && b.value.asObject() == error.asObject();
    }
    EXPECT_TRUE(broke);
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"&Quit", "&Details >>>"}));
    cancelTimers();
  }
  EXPECT_EQ(Vm::get().errorLevel, 1);
  Vm::get().errorLevel = 0;
  idle();
}

TEST(ErrorDialog, DetailsShowTheLog) {
  setLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  DialogSeen seen;
  std::string memoText;
  bool maximised = false, restored = false;
  answerDialog(seen, [&](HWND h) {
    click(h, "&Details >>>");
    after(200, [h, &memoText, &maximised, &restored] {
      HWND memo = nullptr;
      for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c) && windowText(c).find("Error log file") != std::string::npos) memo = c;
      if (memo) memoText = windowText(memo);
      screenshot(h, "error_dialog_details");
      // A double click on the title maximises the dialog: the message box stretches with it, the
      // Details button keeps its distance to the right edge and is disabled; a second one restores.
      HWND details = findChild(h, "<<< &Details");
      HWND message = GetWindow(h, GW_CHILD);  // the first control: the message
      // Distances of the message's and the button's right edges to the client area's, and the
      // client width.
      auto gaps = [&] {
        RECT client, rm, rd;
        GetClientRect(h, &client);
        GetWindowRect(message, &rm);
        GetWindowRect(details, &rd);
        MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&rm), 2);
        MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&rd), 2);
        return std::vector<LONG>{client.right - rm.right, client.right - rd.right, client.right};
      };
      std::vector<LONG> before = gaps();
      SendMessageA(h, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
      std::vector<LONG> now = gaps();
      maximised = IsZoomed(h) && !IsWindowEnabled(details) && now[0] == before[0] && now[1] == before[1] && now[2] > before[2];
      waitFor([] { return false; }, 300);  // the maximised window reaches the screen
      screenshot(h, "error_dialog_maximised");
      SendMessageA(h, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
      restored = !IsZoomed(h) && IsWindowEnabled(details);
      click(h, "&Ignore");
    });
  });
  launchError(argError(false, true));
  EXPECT_NE(memoText.find("Error log file"), std::string::npos);
  EXPECT_TRUE(maximised);
  EXPECT_TRUE(restored);
  cancelTimers();
  Vm::get().errorLevel = 0;
}

TEST(ErrorLog, TheLogHasTheErrorAndItsContext) {
  setLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  Value error = argError(false, true);
  Value r = callFunction("LOGERROR", {error, Value::integer(0)});
  EXPECT_TRUE(r.isLogical() && !r.asLogical());
  EXPECT_EQ(Vm::get().errorLevel, 1);
  Vm::get().errorLevel = 0;
  std::string log = readLog();
  std::string header = std::string(31, '*') + " Error log file " + std::string(32, '*') + "\r\n\r\n";
  EXPECT_EQ(log.substr(0, header.size()), header);
  EXPECT_NE(log.find("\r\n             Exe: "), std::string::npos);
  EXPECT_NE(log.find("\r\n         Version: "), std::string::npos);
  EXPECT_NE(log.find("\r\n       User name: "), std::string::npos);
  EXPECT_NE(log.find("\r\n   Computer name: "), std::string::npos);
  EXPECT_NE(log.find("            Date: "), std::string::npos);
  EXPECT_NE(log.find("  Velmar Version: Velmar 3.1.0\r\n"), std::string::npos);
  EXPECT_NE(log.find("  Subsystem Call: BASE\r\n     System Code: 1081\r\n  Default Status: .T.\r\n     Description: Argument error\r\n"
                     "       Operation: +\r\n       Arguments:  [ 1] = Type: C Val: abc [ 2] = Type: N Val: 5\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Trace Through:\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Detailed Work Area Items"), std::string::npos);
  // A recorded trace wins over the live stack.
  Value traced = argError(false, false);
  send(traced, "_CARGO", {list({str("Velmar: Error stack trace."), list({str("FAILING"), Value::integer(42)})})});
  callFunction("LOGERROR", {traced, Value::integer(0)});
  EXPECT_NE(readLog().find("Trace Through:\r\n  FAILING (42)\r\n"), std::string::npos);
  Vm::get().errorLevel = 0;
}

// A table in use: the log describes its work area, with the key of its controlling index; two
// errors in a row leave the second one's log.
TEST(ErrorLog, TheLogDescribesTheWorkAreasInUse) {
  setLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  DeleteFileA("people.dbf");
  DeleteFileA("people.ntx");
  ASSERT_TRUE(callFunction("DBCREATE", {str("people.dbf"), list({list({str("NAME"), str("C"), Value::integer(10), Value::integer(0)})})}).asLogical());
  ASSERT_TRUE(callFunction("DBUSEAREA", {Value::logical(true), Value(), str("people.dbf"), str("PEOPLE")}).asLogical());
  callFunction("DBCREATEINDEX", {str("people.ntx"), str("UPPER(NAME)")});
  Value first = argError(false, true);
  callFunction("LOGERROR", {first, Value::integer(0)});
  std::string log = readLog();
  EXPECT_NE(log.find("Detailed Work Area Items"), std::string::npos) << log;
  EXPECT_NE(log.find("   Alias Alias  : PEOPLE\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("      Active Key: UPPER(NAME)\r\n"), std::string::npos) << log;
  callFunction("DBCLOSEAREA", {});
  ErrorInfo second;
  second.genCode = EG_NOMETHOD;
  second.subCode = 1004;
  second.operation = "SECONDONE";
  callFunction("LOGERROR", {makeError(second), Value::integer(0)});
  log = readLog();
  EXPECT_NE(log.find("Operation: SECONDONE"), std::string::npos);
  EXPECT_EQ(log.find("Argument error"), std::string::npos);
  EXPECT_EQ(log.find("Detailed Work Area Items"), std::string::npos);
  Vm::get().errorLevel = 0;
  DeleteFileA("people.dbf");
  DeleteFileA("people.ntx");
  // A log that cannot be written (here a folder holds its name): no log, the error level is set.
  char here[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, here);
  CreateDirectoryA("unwritable", nullptr);
  SetCurrentDirectoryA("unwritable");
  CreateDirectoryA("Error.log", nullptr);
  Value r = callFunction("LOGERROR", {makeError(second), Value::integer(0)});
  EXPECT_TRUE(r.isLogical() && !r.asLogical());
  EXPECT_EQ(Vm::get().errorLevel, 1);
  EXPECT_EQ(GetFileAttributesA("Error.log") & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  RemoveDirectoryA("Error.log");
  SetCurrentDirectoryA(here);
  RemoveDirectoryA("unwritable");
  Vm::get().errorLevel = 0;
}

TEST(ErrorLog, MessageTextsAndRecoverableConditions) {
  setLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  ErrorInfo info;
  info.genCode = EG_NOMETHOD;
  info.subCode = 1004;
  info.operation = "FOO";
  EXPECT_EQ(errorMessage(makeError(info)), "Error BASE/1004  No exported method: FOO");
  info.severity = ES_WARNING;
  info.filename = "data.dbf";
  EXPECT_EQ(errorMessage(makeError(info)), "Warning BASE/1004  No exported method: data.dbf");
  // Division by zero gives 0 without a dialog; a shared open sets NETERR() and takes the default.
  ErrorInfo zero;
  zero.genCode = EG_ZERODIV;
  EXPECT_EQ(launchError(makeError(zero)).asInteger(), 0);
  ErrorInfo open;
  open.genCode = EG_OPEN;
  open.osCode = 32;
  open.canDefault = true;
  netErrFlag() = false;
  Value r = launchError(makeError(open));
  EXPECT_TRUE(r.isLogical() && !r.asLogical());
  EXPECT_TRUE(netErrFlag());
  netErrFlag() = false;
}

TEST(Texts, ThreeLanguagesThroughTheThreadLocale) {
  setLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  EXPECT_EQ(callFunction("LT", {Value::integer(32797), str("x"), str("12")}).asString(), "x inside ERRORSYS, line: 12");
  EXPECT_EQ(callFunction("LT", {Value::integer(32797)}).asString(), "%1 inside ERRORSYS, line: %2");
  EXPECT_EQ(callFunction("LT", {Value::integer(32797), Value::integer(3), str("7")}).asString(), " inside ERRORSYS, line: 7");
  EXPECT_EQ(callFunction("LT", {Value::integer(1)}).asString(), "");
  setLanguage(LANG_SPANISH, SUBLANG_SPANISH_MODERN);
  EXPECT_EQ(callFunction("LT", {Value::integer(32800)}).asString(), "&Salir");
  EXPECT_EQ(callFunction("LT", {Value::integer(32807)}).asString(), " Registro de errores ");
  std::string es = callFunction("LT", {Value::integer(32797), str("x"), str("12")}).asString().data();
  EXPECT_EQ(es, "x en m\xF3" "dulo ERRORSYS, l\xED" "nea: 12");  // in the ANSI code page
  setLanguage(LANG_GERMAN, SUBLANG_GERMAN);
  EXPECT_EQ(callFunction("LT", {Value::integer(32800)}).asString(), "&Beenden");
  EXPECT_EQ(callFunction("LT", {Value::integer(32798), str("a")}).asString(), "Argumente: (a)");
  setLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

TEST(Texts, MessageBoxesShowValuesAsText) {
  EXPECT_EQ(boxText(Value::integer(42)), "42");
  EXPECT_EQ(boxText(list({})), "{ ... }");
  EXPECT_EQ(boxText(application()), "{ TAPPLICATION }");
  EXPECT_EQ(boxText(Value::logical(true)), ".T.");
  std::string title;
  after(200, [&title] {
    HWND box = findWindow("#32770");
    if (!box) return;
    title = windowText(box);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  });
  call(application(), "_CTITLE", {str("Tarvel tests")});
  EXPECT_EQ(callFunction("MSGINFO", {str("hello")}).asInteger(), IDOK);
  EXPECT_EQ(title, "Tarvel tests");
  cancelTimers();
}

}  // namespace tarvel::fw::test
