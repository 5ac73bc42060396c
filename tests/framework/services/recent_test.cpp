// The recent-files list: order, limit, letter case, vanished files, the settings section, and
// the entries it keeps in a menu.
#include "support.h"

#include "../gui_support.h"



namespace tarvel::test {
namespace {

class Recent : public ::testing::Test {
 protected:
  void SetUp() override {

    file = folder / "runner.ini";
  }
  ScratchFolder folder;
  std::string file;
};

TEST_F(Recent, NewestFirstWithoutDuplicatesAndWithinTheLimit) {
  runSteps({
      {"o := TRecentList():New()", ""},
      {"o:Add(\"a.scr\"), o:Add(\"b.scr\"), o:Add(\"c.scr\"), o:aItems", "{\"c.scr\", \"b.scr\", \"a.scr\"}"},
      {"o:Add(\"A.SCR\"), o:aItems", "{\"A.SCR\", \"c.scr\", \"b.scr\"}"},
      {"o:Add(\"d\"), o:Add(\"e\"), o:Add(\"f\"), o:aItems", "{\"f\", \"e\", \"d\", \"A.SCR\", \"c.scr\"}"},
      {"o:nMaxItems := 2, o:aItems", "{\"f\", \"e\"}"},
      {"o:Delete(2), o:aItems", "{\"f\"}"},
      {"o:Delete(9), o:aItems", "{\"f\"}"},
      {"o:DeleteItems(), o:aItems", "{}"},
      {"o:aItems := {\"x\", 1, \"y\"}, o:aItems", "{\"x\", \"y\"}"},
  });
}

TEST_F(Recent, VanishedFilesGoOnlyWhenAsked) {
  std::string kept = folder / "kept.scr", gone = folder / "gone.scr";
  writeFile(kept, "x");
  runSteps({
      {"o := TRecentList():New(), o:Add(" + literal(gone) + "), o:Add(" + literal(kept) + "), LEN(o:aItems)", "2"},
      {"o:lAutoRemove := .T., o:aItems", "{" + literal(kept) + "}"},
  });
}

TEST_F(Recent, TheSectionKeepsTheOrderAndTheLimit) {
  writeFile(file, "[Config]\r\nPreprocess=.T.\r\n[RecentList]\r\n1=one.scr\r\n2=\r\nlast=three.scr\r\nz2=two.scr\r\n");
  std::string f = literal(file);
  runSteps({
      {"o := TRecentList():New(), o:Read(" + f + "), o:aItems", "{\"one.scr\", \"three.scr\", \"two.scr\"}"},
      {"o:cIniSection", "\"RecentList\""},
      {"o:Add(\"4.scr\"), o:Add(\"5.scr\"), o:Add(\"6.scr\"), o:Write(), LEN(o:aItems)", "5"},
      {"TIni():New(" + f + "):EnumSectionEntries(\"RecentList\")", "{\"1\", \"2\", \"3\", \"4\", \"5\"}"},
      {"TIni():New(" + f + "):GetString(\"RecentList\", \"1\")", "\"6.scr\""},
      {"TIni():New(" + f + "):GetLogical(\"Config\", \"Preprocess\")", ".T."},
      {"p := TRecentList():New(), p:nMaxItems := 3, p:SetIniFile(" + f + ", \"RecentList\"), p:aItems",
       "{\"6.scr\", \"5.scr\", \"4.scr\"}"},
      {"p:Write(), TIni():New(" + f + "):EnumSectionEntries(\"RecentList\")", "{\"1\", \"2\", \"3\"}"},
      {"q := TRecentList():New(), q:lAutoSave := .T., q:Read(" + f + ", \"Other\"), q:Add(\"z.scr\")", ""},
      {"TIni():New(" + f + "):GetString(\"Other\", \"1\")", "\"z.scr\""},
  });
}

TEST_F(Recent, AMissingFileReadsAsAnEmptyList) {
  runSteps({{"o := TRecentList():New(), o:Read(" + literal(folder / "none.ini") + "), o:aItems", "{}"}});
}

// The entries in a File menu: numbered, with mnemonics, after the menu's own items.
class RecentMenu : public Recent {
 protected:
  void SetUp() override {
    Recent::SetUp();
    Memvars::declarePublic(intern("OHOST"));
    Memvars::put(intern("OHOST"), host.object);
    runSteps({
        {"oBar := TMenu():New(oHost), oBar:Create()", ""},
        {"oFile := oBar:AddItem(\"&File\"):AddMenu()", ""},
        {"oFile:AddItem(\"&Open\"), oFile:AddItem(\"E&xit\")", ""},
        {"oBar:SetMenu()", ""},
        {"aPicked := {}", ""},
        {"oMru := TRecentListMenu():New()", ""},
        {"oMru:lNumerate := .T., oMru:lPrefix := .T., oMru:lFullPath := .T.", ""},
        {"oMru:nMenu := 1, oMru:nMenuPos := 2", ""},
    });
  }
  // The texts of the File menu's items as the platform holds them ("-" for a separator).
  std::vector<std::string> fileMenu() {
    HMENU bar = GetMenu(host.hwnd);
    HMENU file = GetSubMenu(bar, 0);
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
      char text[512] = {};
      MENUITEMINFOA info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
      info.dwTypeData = text;
      info.cch = sizeof text;
      GetMenuItemInfoA(file, static_cast<UINT>(i), TRUE, &info);
      std::string t = (info.fType & MFT_SEPARATOR) ? "-" : text;
      if (info.fState & MFS_GRAYED) t += " (disabled)";
      texts.push_back(t);
    }
    return texts;
  }
  MenuHost host;
};

TEST_F(RecentMenu, AnEmptyListShowsTheEmptyTextThenTheFiles) {
  runSteps({{"oMru:Create(oBar)", ""}});
  EXPECT_EQ(fileMenu(), (std::vector<std::string>{"&Open", "E&xit", "-", "< None > (disabled)"}));
  runSteps({{"oMru:Add(\"C:\\scripts\\first.scr\")", ""}});
  EXPECT_EQ(fileMenu(), (std::vector<std::string>{"&Open", "E&xit", "-", "&1  C:\\scripts\\first.scr"}));
  runSteps({{"oMru:Add(\"C:\\b.scr\"), oMru:Add(\"C:\\c.scr\"), oMru:lFullPath := .F.", ""}});
  EXPECT_EQ(fileMenu(), (std::vector<std::string>{"&Open", "E&xit", "-", "&1  c.scr", "&2  b.scr", "&3  first.scr"}));
  runSteps({{"oMru:nMaxWidth := 4, oMru:lPrefix := .F.", ""}});
  EXPECT_EQ(fileMenu(), (std::vector<std::string>{"&Open", "E&xit", "-", "1  .scr", "2  .scr", "3  .scr"}));
  runSteps({{"oBar:FindItem(1907):cMessage", "\"Opens the selected file\""}});
}

TEST_F(RecentMenu, PickingAnEntryMovesItUpAndTellsTheFile) {
  runSteps({
      {"oMru:Add(\"C:\\a.scr\"), oMru:Add(\"C:\\b.scr\"), oMru:Add(\"C:\\c.scr\")", ""},
      {"oMru:Create(oBar), oMru:OnClick := {|o, c| AADD(aPicked, c)}", ""},
  });
  // File menu: Open (highlighted), Exit, separator, 1 c, 2 b, 3 a: the third entry is four steps down.
  ASSERT_TRUE(workMenu(host.hwnd, 'f', {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
  driver::waitUntil([&] { return fileMenu().size() == 6 && fileMenu()[3] == "&1  C:\\a.scr"; }, 3000);
  runSteps({{"aPicked", "{\"C:\\a.scr\"}"}, {"oMru:aItems", "{\"C:\\a.scr\", \"C:\\c.scr\", \"C:\\b.scr\"}"}});
  EXPECT_EQ(fileMenu(), (std::vector<std::string>{"&Open", "E&xit", "-", "&1  C:\\a.scr", "&2  C:\\c.scr", "&3  C:\\b.scr"}));
}

TEST_F(RecentMenu, EntriesCanLiveInASubMenu) {
  runSteps({
      {"oMru:lSubMenu := .T., oMru:Add(\"C:\\a.scr\"), oMru:Create(oBar)", ""},
      {"oFile:aItems[4]:cText", "\"Recent files\""},
      {"oFile:aItems[4]:oSubMenu:aItems[1]:cText", "\"&1  C:\\a.scr\""},
      {"oMru:Add(\"C:\\b.scr\"), LEN(oFile:aItems)", "4"},
      {"ATAIL(oFile:aItems):oSubMenu:aItems[1]:cText", "\"&1  C:\\b.scr\""},
      {"LEN(ATAIL(oFile:aItems):oSubMenu:aItems)", "2"},
  });
}

}  // namespace
}  // namespace tarvel::test
