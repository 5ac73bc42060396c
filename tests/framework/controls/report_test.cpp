// Reports and the work-area browse over a real table.
#include "support.h"

#include <commctrl.h>

#include <atomic>
#include <thread>

namespace tarvel::test {
namespace {

class Table : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    publish("CTABLE", Value::string(std::string(base) + "tarvel_people"));
    runSteps({
        {"DBCREATE(cTable, {{\"NAME\", \"C\", 6, 0}, {\"AGE\", \"N\", 3, 0}})", ""},
        {"DBUSEAREA(.T., , cTable, \"PEOPLE\", .F.)", ""},
        {"AEVAL({{\"Ann\", 31}, {\"Bob\", 25}, {\"Cid\", 47}}, {|a| DBAPPEND(), FIELDPUT(1, a[1]), FIELDPUT(2, a[2])})", ""},
        {"DBGOTO(3)", ""},
    });
  }
  void TearDown() override {
    runSteps({{"PEOPLE->(DBCLOSEAREA())", ""}});
    FormTest::TearDown();
  }
};

TEST_F(Table, AReportOfTheWorkAreaAndOfAnArray) {
  runSteps({
      {"oRep := TReport():New(), oRep:cTitle := \"People\"", ""},
      {"oRep:Text()", "\"People\" + Chr( 13 ) + Chr( 10 ) + Chr( 13 ) + Chr( 10 ) + "
                      "\"NAME              AGE\" + Chr( 13 ) + Chr( 10 ) + \"---------- ----------\" + Chr( 13 ) + Chr( 10 ) + "
                      "\"Ann                31\" + Chr( 13 ) + Chr( 10 ) + \"Bob                25\" + Chr( 13 ) + Chr( 10 ) + "
                      "\"Cid                47\" + Chr( 13 ) + Chr( 10 )"},
      {"RECNO()", "3"},  // the area stays where it was
      {"oArr := TReport():New(), oArr:aArray := {{\"x\", 1.5}, {\"yy\", 20}}", ""},
      {"oArr:AddColumn(\"Key\", 1, 4), oArr:AddColumn(\"Amount\", {|a| a[2] * 2}, 6, 1)", ""},
      {"oArr:Text()", "\"Key  Amount\" + Chr( 13 ) + Chr( 10 ) + \"---- ------\" + Chr( 13 ) + Chr( 10 ) + "
                      "\"x       3.0\" + Chr( 13 ) + Chr( 10 ) + \"yy       40\" + Chr( 13 ) + Chr( 10 )"},
      {"oArr:ToFile(cTable + \".txt\")", ".T."},
      {"MEMOREAD(cTable + \".txt\") == oArr:Text()", ".T."},
      {"oArr:ToFile(\"Z:\\no\\such\\folder\\r.txt\")", ".F."},
      {"\"cannot be written\" $ oArr:cError", ".T."},
      {"oArr:AddColumn(7)", "E:1/3012 TReport:AddColumn"},
  });
  // Printing goes through the print dialog; cancelled (or refused for want of a printer), nothing
  // is printed.
  std::atomic<bool> done{false};
  std::thread cancel([&] {
    while (!done) {
      if (HWND box = driver::waitDialog(GetCurrentProcessId(), "", 200)) {
        if (!driver::pressButton(box, IDCANCEL)) driver::pressButton(box, IDOK);
        Sleep(200);
      }
    }
  });
  runSteps({{"oRep:Print()", ".F."}});
  done = true;
  cancel.join();
}

TEST_F(Table, TheBrowseShowsTheAreaAndMovesItsRecord) {
  runSteps({{"oBrw := TDbfBrowse():New(oForm), oBrw:SetBounds(10, 10, 300, 150), oBrw:Create()", ""},
            {"LEN(oBrw:aColumns)", "2"}, {"oBrw:aColumns[1]:cHeader", "\"NAME\""}});
  HWND browse = hwndOfVar("oBrw");
  EXPECT_EQ(SendMessageA(browse, LVM_GETITEMCOUNT, 0, 0), 3);
  RECT row{};
  row.left = LVIR_BOUNDS;
  SendMessageA(browse, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
  driver::click(browse, row.left + 10, (row.top + row.bottom) / 2);
  pump(200);
  runSteps({{"oBrw:nAt", "2"}, {"RECNO()", "2"}, {"TRIM(FIELDGET(1))", "\"Bob\""}});
  runSteps({{"DBAPPEND(), FIELDPUT(1, \"Dot\"), oBrw:Refresh()", ""}});
  EXPECT_EQ(SendMessageA(browse, LVM_GETITEMCOUNT, 0, 0), 4);
}

}  // namespace
}  // namespace tarvel::test
