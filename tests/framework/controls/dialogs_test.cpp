// The file dialogs and ALERT, answered from a second thread as a person would answer them.
#include "support.h"

#include <thread>

namespace tarvel::test {
namespace {

// Waits for a dialog of this process, lets `answer` work it, and records its title.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::function<void(HWND)> answer)
      : thread_([this, answer] {
          HWND box = driver::waitDialog(GetCurrentProcessId(), "", 8000);
          if (!box) return;
          title = driver::windowText(box);
          message = driver::dialogMessage(box);
          answer(box);
        }) {}
  ~DialogAnswerer() { thread_.join(); }
  std::string title, message;

 private:
  std::thread thread_;
};

std::string tempFolder() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  return base;
}

// Types a name into the dialog's file name box and confirms.
void chooseFile(HWND dialog, const std::string& name) {
  HWND edit = nullptr;
  for (HWND combo : driver::children(dialog, "ComboBox"))
    if (GetDlgCtrlID(combo) == 0x47C) edit = driver::findChild(combo, "Edit");
  if (!edit) edit = driver::findChildById(dialog, 0x480);
  if (!edit) edit = driver::findChild(dialog, "Edit");
  driver::setWindowText(edit, name);
  driver::pressButton(dialog, IDOK);
}

TEST(Dialogs, OpenReportsTheChosenFile) {
  std::string dir = tempFolder();
  std::string file = dir + "tarvel-open.scr";
  FILE* f = std::fopen(file.c_str(), "w");
  std::fputs("? 1", f);
  std::fclose(f);
  publish("CDIR", Value::string(dir));
  runSteps({{"oDlg := TFileOpenDlg():New()", ""},
            {"oDlg:cTitle", "\"Open file\""},
            {"oDlg:cFilter", "\"All files (*.*)|*.*\""},
            {"oDlg:cInitialDir := \"\", oDlg:cFilter := \"Scripts (*.scr)|*.scr|All files|*.*\"", ""},
            {"aSeen := {}, oDlg:OnShow := {|| AADD(aSeen, \"show\")}, oDlg:OnClose := {|| AADD(aSeen, \"close\")}", ""}});
  {
    DialogAnswerer answerer([&](HWND box) { chooseFile(box, file); });
    runSteps({{"oDlg:Run()", ".T."}});
    EXPECT_EQ(answerer.title, "Open file");
  }
  runSteps({
      {"oDlg:cFullFileName == " + literal(file), ".T."},
      {"oDlg:cFileNameOnly", "\"tarvel-open.scr\""},
      {"oDlg:cFilePath == cDir", ".T."},
      {"oDlg:cFileName == oDlg:cFullFileName", ".T."},
      {"aSeen", "{\"show\", \"close\"}"},
  });
  {
    DialogAnswerer answerer([&](HWND box) { driver::pressButton(box, IDCANCEL); });
    runSteps({{"oDlg:Execute()", ".F."}});
  }
  DeleteFileA(file.c_str());
}

TEST(Dialogs, SaveAddsTheDefaultExtension) {
  std::string dir = tempFolder();
  runSteps({{"oSave := TFileSaveDlg():New(), oSave:cDefaultExt := \"scr\", oSave:cInitialDir := " + literal(dir), ""},
            {"oSave:cTitle", "\"Save file\""},
            {"oSave:lOverwritePrompt", ".T."},
            {"oSave:lFileMustExist", ".F."}});
  {
    DialogAnswerer answerer([&](HWND box) { chooseFile(box, dir + "tarvel-new"); });
    runSteps({{"oSave:Run()", ".T."}});
  }
  runSteps({{"oSave:cFileNameOnly", "\"tarvel-new.scr\""}, {"oSave:cFileName", "\"tarvel-new.scr\""}});
}

TEST(Dialogs, AlertAnswersTheChosenOption) {
  {
    DialogAnswerer answerer([](HWND box) { driver::pressButton(box, "Retry"); });
    runSteps({{"ALERT(\"Disk not ready;Try again?\", {\"Quit\", \"Retry\"}, \"Drive\")", "2"}});
    EXPECT_EQ(answerer.title, "Drive");
    EXPECT_EQ(answerer.message, "Disk not ready\nTry again?");
  }
  {
    DialogAnswerer answerer([](HWND box) { driver::pressButton(box, IDCANCEL); PostMessageA(box, WM_CLOSE, 0, 0); });
    runSteps({{"ALERT(\"Closed\")", "0"}});
  }
  runSteps({{"CURSORARROW()", "NIL"}});
}

}  // namespace
}  // namespace tarvel::test
