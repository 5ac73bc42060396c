// The settings file: values written and read back in their own type, the section methods, the
// profile functions, and files that are damaged, missing or cannot be written.
#include "support.h"

#include "framework/services/services.h"



namespace tarvel::test {
namespace {

class Ini : public ::testing::Test {
 protected:
  void SetUp() override {

    file = folder / "settings.ini";
    ini = "TIni():New(" + literal(file) + ")";
  }
  // Runs each line against a fresh TIni on the test's file, named o in the text.
  void steps(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::vector<std::pair<std::string, std::string>> expanded;
    for (const auto& [expr, expected] : lines) {
      std::string e = expr;
      for (size_t at; (at = e.find("o:")) != std::string::npos;) e.replace(at, 2, ini + ":");
      expanded.emplace_back(e, expected);
    }
    runSteps(expanded);
  }
  ScratchFolder folder;
  std::string file, ini;
};

TEST(IniText, ToStringTable) {
  runSteps({
      {"TOSTRING()", "\"NIL\""},
      {"TOSTRING(NIL, \"\")", "\"\""},
      {"TOSTRING(12)", "\"12\""},
      {"TOSTRING(-7)", "\"-7\""},
      {"TOSTRING(2.5)", "\"2.5\""},
      {"TOSTRING(2.0)", "\"2.0\""},
      {"TOSTRING(2.0, NIL, .T.)", "\"2\""},
      {"TOSTRING(1/4)", "\"0.25\""},
      {"TOSTRING(-0.125)", "\"-0.125\""},
      {"TOSTRING(10^70)", "\"\""},
      {"TOSTRING(.T.)", "\".T.\""},
      {"TOSTRING(.F.)", "\".F.\""},
      {"TOSTRING({|| 1})", "\"{|| ... }\""},
      {"TOSTRING(\" a \")", "\" a \""},
      {"TOSTRING(STOD(\"20240229\")) == DTOC(STOD(\"20240229\"))", ".T."},
  });
}

TEST(IniText, FileSetExtensionTable) {
  runSteps({
      {"FILESETEXTENSION(\"C:\\dir\\prog.exe\", \"INI\")", "\"C:\\dir\\prog.INI\""},
      {"FILESETEXTENSION(\"C:\\dir\\prog.exe\", \".ini\")", "\"C:\\dir\\prog.ini\""},
      {"FILESETEXTENSION(\"C:\\dir.d\\prog\", \"ini\")", "\"C:\\dir.d\\prog.ini\""},
      {"FILESETEXTENSION(\"a.b.c\", \"x\")", "\"a.b.x\""},
  });
}

TEST_F(Ini, EveryTypeComesBackAsWritten) {
  steps({
      {"o:SetEntry(\"Types\", \"Text\", \"  padded text  \")", "NIL"},
      {"o:GetEntry(\"Types\", \"Text\", \"\")", "\"padded text\""},
      {"o:SetEntry(\"Types\", \"Int\", 12)", ""},
      {"o:GetEntry(\"Types\", \"Int\", 0)", "12"},
      {"o:GetNumeric(\"Types\", \"Int\") + 1", "13"},
      {"o:SetEntry(\"Types\", \"Dec\", -3.25)", ""},
      {"o:GetEntry(\"Types\", \"Dec\", 0) == -3.25", ".T."},
      {"o:SetEntry(\"Types\", \"Yes\", .T.)", ""},
      {"o:GetLogical(\"Types\", \"Yes\")", ".T."},
      {"o:SetEntry(\"Types\", \"No\", .F.)", ""},
      {"o:GetEntry(\"Types\", \"No\", .T.)", ".F."},
      // A date is kept in the current date format (two-digit years by default).
      {"o:SetEntry(\"Types\", \"Day\", STOD(\"19960229\"))", ""},
      {"DTOS(o:GetDate(\"Types\", \"Day\"))", "\"19960229\""},
      {"o:SetEntry(\"Types\", \"Nothing\", NIL)", ""},
      {"o:GetString(\"Types\", \"Nothing\")", "\"NIL\""},
      {"o:SetArray(\"Types\", \"List\", {1, \" x \", .T.})", ""},
      {"o:GetString(\"Types\", \"List\")", "\"1;x;.T.\""},
      {"o:SetArray(\"Types\", \"Wide\", {1, 2}, \"<>\")", ""},
      {"o:GetArray(\"Types\", \"Wide\", \"<>\")", "{\"1\", \"2\"}"},
      {"o:SetArray(\"Types\", \"None\", {})", ""},
      {"o:GetArray(\"Types\", \"None\")", "{}"},
  });
  std::string text = readFile(file);
  EXPECT_NE(text.find("[Types]"), std::string::npos);
  EXPECT_NE(text.find("Text=padded text"), std::string::npos);
  EXPECT_NE(text.find("Int=12"), std::string::npos);
  EXPECT_NE(text.find("Nothing=NIL"), std::string::npos);
}

TEST_F(Ini, LogicalsAndMissingEntriesFollowTheDefault) {
  writeFile(file, "[L]\r\nT=T\r\nP=.\r\nA=.t\r\nB=t.\r\nY=Y\r\nOne=1\r\nYes=YES\r\nE=\r\nN=12abc\r\n");
  steps({
      {"o:GetEntry(\"L\", \"T\", .F.)", ".T."},
      {"o:GetEntry(\"L\", \"P\", .F.)", ".T."},
      {"o:GetEntry(\"L\", \"A\", .F.)", ".T."},
      {"o:GetEntry(\"L\", \"B\", .F.)", ".T."},
      {"o:GetEntry(\"L\", \"Y\", .T.)", ".F."},
      {"o:GetEntry(\"L\", \"One\", .T.)", ".F."},
      {"o:GetEntry(\"L\", \"Yes\", .T.)", ".F."},
      {"o:GetEntry(\"L\", \"E\", .T.)", ".F."},
      {"o:GetEntry(\"L\", \"Missing\", .T.)", ".T."},
      {"o:GetEntry(\"L\", \"Missing\", .F.)", ".F."},
      {"o:GetEntry(\"L\", \"Missing\", 7)", "7"},
      {"o:GetEntry(\"L\", \"Missing\")", "\"\""},
      {"o:GetEntry(\"L\", \"N\", 0)", "12"},
      {"o:GetEntry(\"Nowhere\", \"Missing\", \"dflt\")", "\"dflt\""},
      {"o:GetArray(\"L\", \"Missing\")", "{}"},
  });
}

TEST_F(Ini, ArraysKeepEmptyPieces) {
  writeFile(file, "[A]\r\nK=a;b;;c\r\nS= a ; b \r\n");
  steps({
      {"o:GetArray(\"A\", \"K\")", "{\"a\", \"b\", \"\", \"c\"}"},
      {"o:GetArray(\"A\", \"S\")", "{\"a \", \" b\"}"},  // the platform trims the value's ends
  });
}

TEST_F(Ini, SectionsAreListedRenamedSortedAndDeleted) {
  steps({
      {"o:SetSection(\"One\", {{\"b\", 2}, {\"a\", \"x\"}})", "NIL"},
      {"o:SetSectionEx(\"Two\", \" k1 = v1 \" + CHR(13) + CHR(10) + \"no pair\" + CHR(13) + CHR(10) + \"k2=a=b\")", ""},
      {"o:AddSection(\"Empty\")", ""},
      {"o:GetSections()", "{\"One\", \"Two\", \"Empty\"}"},
      {"o:GetSectionsEx()", "\"One\" + Chr( 0 ) + \"Two\" + Chr( 0 ) + \"Empty\" + Chr( 0 )"},
      {"o:GetSection(\"One\")", "{\"b=2\", \"a=x\"}"},
      {"o:GetSectionEx(\"Two\")", "\"k1=v1\" + Chr( 13 ) + Chr( 10 ) + \"k2=a=b\" + Chr( 13 ) + Chr( 10 )"},
      {"o:EnumSectionEntries(\"Two\")", "{\"k1\", \"k2\"}"},
      {"o:EnumSectionValues(\"Two\")", "{\"v1\", \"a=b\"}"},
      {"o:EnumSectionEntries(\"Empty\")", "{}"},
      {"o:SortSection(\"One\")", "NIL"},
      {"o:GetSection(\"One\")", "{\"a=x\", \"b=2\"}"},
      {"o:RenameSection(\"One\", \"First\")", "NIL"},
      {"o:GetSection(\"First\")", "{\"a=x\", \"b=2\"}"},
      {"ASCAN(o:GetSections(), \"One\")", "0"},
      {"o:DeleteEntry(\"First\", \"a\")", ""},
      {"o:GetSection(\"First\")", "{\"b=2\"}"},
      {"o:DeleteSection(\"Two\")", ""},
      {"o:GetSections()", "{\"Empty\", \"First\"}"},
      {"o:DeleteSections()", "NIL"},
      {"o:GetSections()", "{}"},
  });
}

TEST_F(Ini, AnEmptyFileNameLeavesSectionsAlone) {
  runSteps({
      {"TIni():New():cFileName", "\"\""},
      {"TIni():New():GetSectionsEx()", "\"\""},
      {"TIni():New():DeleteSection(\"Mail\")", "NIL"},
      {"TIni():New():DeleteSections()", "NIL"},
  });
}

TEST_F(Ini, TheProfileFunctionsWrapThePlatform) {
  std::string f = literal(file);
  runSteps({
      {"WRITEPRIVATEPROFILESTRING(\"S\", \"k\", \"v\", " + f + ")", ".T."},
      {"GETPRIVATEPROFILESTRING(\"S\", \"k\", \"d\", " + f + ")", "\"v\""},
      {"GETPRIVATEPROFILESTRING(\"S\", \"none\", \"d\", " + f + ")", "\"d\""},
      {"GETPRIVATEPROFILESTRING(\"S\", \"k\", \"d\", " + f + ", 2)", "\"\""},
      {"GETPRIVATEPROFILESECTION(\"S\", " + f + ")", "\"k=v\" + Chr( 0 )"},
      {"GETPRIVATEPROFILESECTIONNAMES(" + f + ")", "\"S\" + Chr( 0 )"},
      {"DELETEPRIVATEPROFILEENTRY(\"S\", \"k\", " + f + ")", ".T."},
      {"GETPRIVATEPROFILESECTION(\"S\", " + f + ")", "\"\""},
      {"DELETEPRIVATEPROFILESECTION(\"S\", " + f + ")", ".T."},
      {"GETPRIVATEPROFILESECTIONNAMES(" + f + ")", "\"\""},
      {"VALTYPE(COMMITPRIVATEPROFILEFILE(" + f + "))", "\"L\""},
  });
}

TEST_F(Ini, ALongValueIsCutToTheBuffer) {
  steps({{"o:SetEntry(\"S\", \"k\", REPLICATE(\"x\", 100))", ""}});
  runSteps({
      {"LEN(" + ini + ":GetString(\"S\", \"k\"))", "100"},
      {"o := " + ini + ", o:nBuffer := 12, LEN(o:GetString(\"S\", \"k\"))", "10"},
  });
}

TEST_F(Ini, DamagedFilesGiveTheDefaults) {
  std::string garbage;
  for (int i = 0; i < 65536; ++i) garbage += static_cast<char>((i * 131 + 7) & 0xFF);
  std::string longLine = "[Big]\r\nk=" + std::string(1 << 20, 'y') + "\r\nafter=1\r\n";
  const std::pair<const char*, std::string> files[] = {
      {"binary garbage", garbage},
      {"a line of a megabyte", longLine},
      {"no sections", "just=text\r\nwithout a header\r\n"},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    writeFile(file, bytes);
    steps({
        {"o:GetEntry(\"Config\", \"Preprocess\", .T.)", ".T."},
        {"o:GetEntry(\"Config\", \"Count\", 3)", "3"},
        {"o:GetEntry(\"Config\", \"Path\", \"dflt\")", "\"dflt\""},
        {"VALTYPE(o:GetSections())", "\"A\""},
        {"o:EnumSectionEntries(\"Config\")", "{}"},
    });
  }
  writeFile(file, longLine);
  steps({{"LEN(o:GetString(\"Big\", \"k\"))", "32765"}, {"o:GetNumeric(\"Big\", \"after\")", "1"}});
  DeleteFileA(file.c_str());
  steps({{"o:GetEntry(\"Config\", \"Preprocess\", .T.)", ".T."}, {"o:GetSections()", "{}"}});
}

TEST_F(Ini, AFileThatCannotBeWrittenIsReportedAndKept) {
  const std::string before = "[Config]\r\nPreprocess=.T.\r\n";
  writeFile(file, before);
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
  runSteps({
      {"o := " + ini + ", o:SetEntry(\"Config\", \"Preprocess\", .F.)", "NIL"},
      {"o:cError", ""},
      {"\"cannot be written\" $ o:cError", ".T."},
      {"o:GetLogical(\"Config\", \"Preprocess\")", ".T."},
      {"o:DeleteSection(\"Config\")", "NIL"},
      {"\"cannot be written\" $ o:cError", ".T."},
  });
  EXPECT_EQ(readFile(file), before);
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  runSteps({
      {"o:SetEntry(\"Config\", \"Preprocess\", .F.)", "NIL"},
      {"o:cError", "\"\""},
      {"o:GetLogical(\"Config\", \"Preprocess\")", ".F."},
  });

  std::string nowhere = literal(folder / "no\\such\\folder\\x.ini");
  runSteps({
      {"o := TIni():New(" + nowhere + "), o:SetEntry(\"S\", \"k\", 1)", "NIL"},
      {"\"cannot be written\" $ o:cError", ".T."},
      {"WRITEPRIVATEPROFILESTRING(\"S\", \"k\", \"v\", " + nowhere + ")", ".F."},
  });
}

TEST_F(Ini, AWrongArgumentNamesTheMethod) {
  steps({{"o:GetEntry(1, \"k\", 0)", "E:1/3012 TIni:GetEntry"}, {"o:SetArray(\"S\", \"k\", 5)", "E:1/3012 TIni:SetArray"}});
}

}  // namespace
}  // namespace tarvel::test
