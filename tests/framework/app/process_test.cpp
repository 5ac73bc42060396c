// The process frame: the command line split into arguments, the fatal-exception report, MDI frames,
// and a script run by the framework's runner that builds a form through the classes by name.
#include "gui.h"

#include <cstdio>
#include <cstring>

namespace tarvel::fw::test {

TEST(Process, CommandLineSplit) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"\"a\"b", {"a\"b"}},
      {"x\"y z\"", {"x\"y z"}},
      {"\"a b\"c", {"a b\"c"}},
      {" x", {"", "x"}},
      {"\"C:\\My Files\\a.scr\"", {"C:\\My Files\\a.scr"}},
      {"a   b ", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitCommandLine(c.text), c.args);
  }
  Value args = callFunction("GETCMDLINE", {});
  ASSERT_TRUE(args.isArray());
  EXPECT_EQ(args.asArray()->size(), argumentVector().size() - 1);
}

TEST(Process, FatalExceptionReport) {
  auto startsWith = [](const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; };
  EXPECT_TRUE(startsWith(fatalReport(0xC0000005), "GPF (Code = c0000005):\r\nAccess violation\r\n\r\n"));
  EXPECT_TRUE(startsWith(fatalReport(0xC000008C), "GPF (Code = c000008c):\r\nArray bounds exceeed\r\n\r\n"));
  EXPECT_EQ(fatalReport(0xE06D7363), "");  // not a processor fault: the search goes on
  // The call stack of the run time follows, innermost first.
  FrameGuard outer(intern("OUTERPROC"), nullptr, 0);
  FrameGuard inner(intern("INNERPROC"), nullptr, 0);
  std::string withStack = fatalReport(0xC0000094);
  EXPECT_NE(withStack.find("Divide by zero\r\n\r\nINNERPROC (0)\r\nOUTERPROC (0)\r\n"), std::string::npos) << withStack;
}

TEST(Process, ApplicationMembers) {
  Value app = application();
  ASSERT_TRUE(app.isObject());
  EXPECT_EQ(call(app, "CLASSNAME").asString(), "TApplication");
  std::string file = call(app, "CFILENAME").asString().data();
  EXPECT_NE(file.find("gui_tests.exe"), std::string::npos);
  std::string dir = call(app, "CDIRECTORY").asString().data();
  EXPECT_EQ(file.substr(0, dir.size()), dir);
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_TRUE(call(app, "NWINVER").isNumeric());
  EXPECT_TRUE(hwndOf(app) != nullptr);
  EXPECT_FALSE(IsWindowVisible(hwndOf(app)));
  EXPECT_EQ(call(app, "NSCALE").asInteger(), 100);
  EXPECT_TRUE(call(app, "GETFONT").isObject());
  // The application's events are reached through its hidden window.
  int changes = 0;
  call(app, "_ONSETTINGCHANGE", {nativeBlock([&](Args& a) {
         EXPECT_EQ(a[2].asString(), "intl");
         ++changes;
         return Value();
       })});
  static const char section[] = "intl";
  SendMessageA(hwndOf(app), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(section));
  EXPECT_EQ(changes, 1);
  call(app, "_ONSETTINGCHANGE", {Value()});
}

TEST(Process, RunFollowsTheMainFormAndEnds) {
  Value app = application();
  DWORD start = GetTickCount();
  call(app, "RUN");  // no form: returns at once
  EXPECT_LT(GetTickCount() - start, 1000u);
  Value first = makeForm("TFORM", "First");
  Value second = makeForm("TFORM", "Second");
  // Never shown and owned by no other form: destroyed when the last visible form goes.
  Value hidden = callFunction("TFORM", {});
  call(hidden, "NEW", {app});
  call(hidden, "CREATE");
  ASSERT_EQ(GetWindow(hwndOf(hidden), GW_OWNER), nullptr);
  call(first, "SHOW");
  call(second, "SHOW");
  EXPECT_TRUE(call(app, "OMAINFORM").isObject());
  HWND h1 = hwndOf(first), h2 = hwndOf(second);
  bool secondBecameMain = false;
  after(100, [&] { PostMessageA(h1, WM_CLOSE, 0, 0); });
  after(300, [&] {
    Value main = call(app, "OMAINFORM");
    secondBecameMain = main.isObject() && main.asObject() == second.asObject();
    PostMessageA(h2, WM_CLOSE, 0, 0);
  });
  after(8000, [&] {
    if (IsWindow(h1)) DestroyWindow(h1);
    if (IsWindow(h2)) DestroyWindow(h2);
  });
  HWND h3 = hwndOf(hidden);
  call(app, "RUN");
  EXPECT_TRUE(secondBecameMain);
  EXPECT_FALSE(IsWindow(h1));
  EXPECT_FALSE(IsWindow(h2));
  EXPECT_FALSE(IsWindow(h3));
  EXPECT_TRUE(call(app, "OMAINFORM").isNil());
  EXPECT_EQ(call(app, "AFORMS").asArray()->size(), 0u);
  // Terminate from a handler: the loop returns after the handler finishes.
  Value third = makeForm("TFORM", "Third");
  call(third, "SHOW");
  bool handlerFinished = false;
  after(150, [&] {
    call(app, "TERMINATE");
    handlerFinished = true;
  });
  after(8000, [&] { call(third, "END"); });
  call(app, "RUN");
  EXPECT_TRUE(handlerFinished);
  EXPECT_TRUE(IsWindow(hwndOf(third)));
  call(app, "_LTERMINATE", {Value::logical(false)});
  call(third, "END");
  cancelTimers();
  // PROCESSMESSAGES with a time-out answers whether the wait ran out; with a message waiting it
  // does not.
  EXPECT_TRUE(callFunction("PROCESSMESSAGES", {}).isNil());
  PostMessageA(hwndOf(app), WM_NULL, 0, 0);
  EXPECT_FALSE(callFunction("PROCESSMESSAGES", {Value::integer(2000)}).asLogical());
  idle();
}

TEST(Process, MdiFrameAndChild) {
  Value frame = callFunction("TFORM", {});
  call(frame, "NEW");
  call(frame, "_NFORMTYPE", {Value::integer(1)});
  call(frame, "SETBOUNDS", {Value::integer(0), Value::integer(0), Value::integer(500), Value::integer(400)});
  call(frame, "SHOW");
  Value client = get(frame, "OMDICLIENT");
  ASSERT_TRUE(client.isObject());
  HWND hc = hwndOf(client);
  ASSERT_TRUE(hc);
  Value child = callFunction("TFORM", {});
  call(child, "NEW", {frame});
  call(child, "_NFORMTYPE", {Value::integer(2)});
  call(child, "SETBOUNDS", {Value::integer(10), Value::integer(10), Value::integer(200), Value::integer(150)});
  call(child, "_CTEXT", {str("Child")});
  call(child, "SHOW");
  HWND hch = hwndOf(child);
  ASSERT_TRUE(hch);
  EXPECT_EQ(GetParent(hch), hc);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(hc, WM_MDIGETACTIVE, 0, 0)), hch);
  EXPECT_EQ(get(client, "AFORMS").asArray()->size(), 1u);
  // While the frame's bar shows the active child's menu, its commands and hints are the child's.
  Value frameMenu = call(callFunction("TMENU", {}), "NEW", {frame});
  call(frameMenu, "ADDITEM", {str("&Frame")});
  call(frameMenu, "SETMENU");
  Value childMenu = call(callFunction("TMENU", {}), "NEW", {child});
  Value item = call(childMenu, "ADDITEM", {str("&Child")});
  call(item, "_CMESSAGE", {str("The child's command")});
  call(childMenu, "SETMENU");
  int clicks = 0;
  call(item, "_ONCLICK", {nativeBlock([&](Args&) { ++clicks; return Value(); })});
  std::string hint;
  call(frame, "_ONMENUSELECT", {nativeBlock([&](Args& a) {
         hint = a[4].isString() ? std::string(a[4].asString()) : "";
         return Value();
       })});
  WPARAM id = static_cast<WPARAM>(getInt(item, "NID"));
  SendMessageA(hwndOf(frame), WM_COMMAND, id, 0);
  EXPECT_EQ(clicks, 0);  // the bar shows the frame's own menu
  SetMenu(hwndOf(frame), toHandle<HMENU>(get(childMenu, "HANDLE")));
  SendMessageA(hwndOf(frame), WM_COMMAND, id, 0);
  EXPECT_EQ(clicks, 1);
  SendMessageA(hwndOf(frame), WM_MENUSELECT, MAKEWPARAM(id, MF_STRING), reinterpret_cast<LPARAM>(GetMenu(hwndOf(frame))));
  EXPECT_EQ(hint, "The child's command");
  screenshot(hwndOf(frame), "mdi_frame");
  // Closing the frame asks its children too; a child that refuses keeps everything open.
  call(child, "_ONCLOSE", {macroBlock("{|o, lClose| lClose := .F.}")});
  EXPECT_FALSE(call(frame, "CLOSE").asLogical());
  EXPECT_TRUE(IsWindow(hwndOf(frame)));
  EXPECT_TRUE(IsWindow(hch));
  call(child, "_ONCLOSE", {Value()});
  call(frame, "END");
  EXPECT_FALSE(IsWindow(hch));
  idle();
}

struct ScriptRun {
  DWORD code = 99;
  std::string out;
};

// Runs a script of tests/framework/scripts with the framework's runner; answers its exit code and
// everything it printed.
ScriptRun runScript(const char* name) {
  ScriptRun run;
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe);
  dir.erase(dir.rfind('\\'));
  std::string runner = dir + "\\..\\framework\\tarvel-gui.exe";
  std::string script = std::string(TARVEL_SOURCE_DIR) + "/tests/framework/scripts/" + name;
  std::string command = "\"" + runner + "\" \"" + script + "\"";
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::vector<char> cmd(command.begin(), command.end());
  cmd.push_back('\0');
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    run.out = "cannot start " + command;
    return run;
  }
  CloseHandle(writeEnd);
  char buf[512];
  DWORD n;
  while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n) run.out.append(buf, n);
  WaitForSingleObject(pi.hProcess, 30000);
  GetExitCodeProcess(pi.hProcess, &run.code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(readEnd);
  return run;
}

// The framework's runner runs a script that builds a form with a label and a button by name.
TEST(Process, AScriptBuildsAFormThroughTheFrameworkClasses) {
  ScriptRun run = runScript("form_button_label.prg");
  EXPECT_EQ(run.code, 0u) << run.out;
  EXPECT_EQ(run.out.substr(0, run.out.find_first_of("\r\n")), "Clicked by TButton on Built by a script / Script form");
}

TEST(Process, AScriptReachesAnchorsScrollingAndTheTaskBarByName) {
  ScriptRun run = runScript("form_layout.prg");
  EXPECT_EQ(run.code, 0u) << run.out;
  EXPECT_EQ(run.out.substr(0, run.out.find_first_of("\r\n")), "50 scrolls progress");
}

// Misuse of a form by a script: a window that is gone and handles that are no windows answer
// plainly, a missing method is the script's error; no fault ends the program.
TEST(Process, AScriptThatMisusesAFormGetsAnswersAndItsOwnError) {
  ScriptRun run = runScript("form_misuse.prg");
  EXPECT_EQ(run.code, 1u) << run.out;
  EXPECT_NE(run.out.find("closed 0 0 0 refused nil [] shown again"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("No exported method: NOSUCHMETHOD"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("not reached"), std::string::npos) << run.out;
}

TEST(Process, AnErrorInAScriptsHandlerIsTheScriptsError) {
  ScriptRun run = runScript("handler_error.prg");
  EXPECT_EQ(run.code, 1u) << run.out;
  EXPECT_NE(run.out.find("Argument error"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("not reached"), std::string::npos) << run.out;
}

}  // namespace tarvel::fw::test

namespace tarvel::fw::test {

// The task-bar button's progress and overlay: without a main form there is no button and nothing
// changes; with one, the answers are the task bar's.
TEST(Process, TaskBarProgressAndOverlay) {
  Value app = application();
  ASSERT_TRUE(call(app, "OMAINFORM").isNil());
  EXPECT_FALSE(call(app, "SETPROGRESS", {Value::integer(50)}).asLogical());
  EXPECT_FALSE(call(app, "SETOVERLAYICON", {Value::integer(32513)}).asLogical());
  Value form = makeForm("TFORM", "Task bar");
  call(form, "SHOW");
  ASSERT_TRUE(call(app, "OMAINFORM").isObject());
  // Values that are no progress and icons that do not exist are refused before the task bar.
  EXPECT_FALSE(call(app, "SETPROGRESS", {str("half")}).asLogical());
  EXPECT_FALSE(call(app, "SETPROGRESS", {Value::integer(5), Value::integer(10), Value::integer(3)}).asLogical());
  EXPECT_FALSE(call(app, "SETOVERLAYICON", {str("no-such-icon.ico")}).asLogical());
  Value progress = call(app, "SETPROGRESS", {Value::integer(150), Value::integer(100)});
  Value overlay = call(app, "SETOVERLAYICON", {Value::integer(32513), str("Error")});
  ASSERT_TRUE(progress.isLogical());
  ASSERT_TRUE(overlay.isLogical());
  std::printf("task bar on this system: progress %s, overlay %s\n", progress.asLogical() ? "taken" : "refused",
              overlay.asLogical() ? "taken" : "refused");
  // Taken or not, clearing works the same and the program goes on.
  EXPECT_EQ(call(app, "SETPROGRESS").asLogical(), progress.asLogical());
  EXPECT_EQ(call(app, "SETOVERLAYICON").asLogical(), overlay.asLogical());
  call(form, "END");
  idle();
}

}  // namespace tarvel::fw::test

namespace tarvel::fw::test {

// The application's smaller services: the single-instance mutex, the running flag, the active
// form, texts at addresses and the resource-error list.
TEST(Process, ApplicationServices) {
  Value app = application();
  call(app, "_CTITLE", {str("Tarvel single-instance test")});
  HANDLE other = CreateMutexA(nullptr, TRUE, "Tarvel single-instance test");  // another instance
  ASSERT_TRUE(other);
  bool broke = false;
  try {
    call(app, "_LSINGLEINSTANCE", {Value::logical(true)});
  } catch (BreakException&) {
    broke = true;
  }
  EXPECT_TRUE(broke);  // no OnNewInstance answer: the start-up unwinds
  call(app, "_LSINGLEINSTANCE", {Value::logical(false)});
  call(app, "_ONNEWINSTANCE", {macroBlock("{|| .T.}")});
  call(app, "_LSINGLEINSTANCE", {Value::logical(true)});  // answered: the program goes on
  EXPECT_TRUE(get(get(app, "OMUTEX"), "LEXISTING").asLogical());
  call(app, "_LSINGLEINSTANCE", {Value::logical(false)});
  call(app, "_ONNEWINSTANCE", {Value()});
  ReleaseMutex(other);
  CloseHandle(other);
  call(app, "_LSINGLEINSTANCE", {Value::logical(true)});  // alone now
  EXPECT_FALSE(get(get(app, "OMUTEX"), "LEXISTING").asLogical());
  call(app, "_LSINGLEINSTANCE", {Value::logical(false)});
  EXPECT_TRUE(get(app, "OMUTEX").isNil());
  call(app, "_CTITLE", {str("")});

  EXPECT_FALSE(callFunction("APPRUNNING", {Value::logical(false)}).asLogical());
  EXPECT_TRUE(callFunction("APPRUNNING", {Value::logical(true)}).asLogical());

  Value form = makeForm("TFORM", "Active");
  call(form, "SHOW");
  SetForegroundWindow(hwndOf(form));
  SetActiveWindow(hwndOf(form));
  Value active = callFunction("GETACTIVEFORM", {});
  EXPECT_TRUE(active.isObject() && active.asObject() == form.asObject());
  call(form, "END");
  idle();

  static const char text[] = "at an address";
  EXPECT_EQ(callFunction("PTRTOSTRING", {handleValue(text)}).asString(), "at an address");
  for (int64_t bad : {int64_t{0}, int64_t{4}, int64_t{0x10}, int64_t{-4096}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(callFunction("PTRTOSTRING", {Value::integer(bad)}).asString(), "");
  }
  // Text that runs up to the end of readable memory ends there.
  char* page = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_TRUE(page);
  ASSERT_TRUE(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE));
  std::memset(page, 'x', 4096);
  EXPECT_EQ(callFunction("PTRTOSTRING", {handleValue(page + 4090)}).asString(), "xxxxxx");
  VirtualFree(page, 0, MEM_RELEASE);

  callFunction("ERRORLOADRESOURCE", {str("MISSING.BMP"), Value::integer(2)});
  Value list = Memvars::get(intern("AERRORLOADRESOURCE"));
  ASSERT_TRUE(list.isArray());
  const auto& entry = list.asArray()->items.back().asArray()->items;
  EXPECT_EQ(entry[0].asString(), "MISSING.BMP");
  EXPECT_EQ(entry[1].asInteger(), 2);
  EXPECT_TRUE(entry[2].isArray());
}

}  // namespace tarvel::fw::test
