// The help viewer: the kind of file decides the viewer, and a missing file is said plainly.
#include "support.h"



namespace tarvel::test {
namespace {

class Help : public ::testing::Test {
 protected:

  ScratchFolder folder;
};

TEST_F(Help, TheExtensionDecidesTheKind) {
  runSteps({
      {"THelp():New(\"guide.chm\"):nType", "1"},
      {"THelp():New(\"GUIDE.ChM\"):nType", "1"},
      {"THelp():New(\"guide.xchm\"):nType", "1"},
      {"THelp():New(\"old.hlp\"):nType", "0"},
      {"THelp():New(\"notes.txt\"):nType", "-1"},
      {"THelp():New(\"noext\"):nType", "-1"},
      {"THelp():New(\"dir.chm\\noext\"):nType", "-1"},
      {"THelp():New():nType", "-1"},
      {"o := THelp():New(\"a.txt\"), o:cFileName := \"b.chm\", o:nType", "1"},
      {"o:cFileName", "\"b.chm\""},
  });
}

TEST_F(Help, AMissingFileIsSaidOnce) {
  std::string missing = folder / "TarvelEn.chm";
  BoxAnswerer answerer;
  runSteps({
      {"o := THelp():New(" + literal(missing) + "), o:ShowTOC()", "NIL"},
      {"o:ShowKeyword(\"x\", .F.)", ".F."},
      {"o:ShowTopic(\"intro.htm\")", ".F."},
  });
  driver::waitUntil([&] { return answerer.messages().size() >= 2; }, 5000);
  auto messages = answerer.messages();
  ASSERT_EQ(messages.size(), 2u);  // ShowKeyword stays silent: its caller falls back to ShowTOC
  EXPECT_EQ(messages[0], "The help file \"" + missing + "\" cannot be found.");
}

TEST_F(Help, OtherKindsDoNothing) {
  std::string text = folder / "notes.txt";
  writeFile(text, "not help");
  BoxAnswerer answerer;
  runSteps({
      {"o := THelp():New(" + literal(text) + "), o:ShowTOC()", "NIL"},
      {"o:ShowContext(10)", "NIL"},
      {"o:ShowTopic(\"x\")", "NIL"},
      {"o:ShowKeyword(\"x\", .T.)", ".F."},
      {"o:Close()", "NIL"},
      {"THelp():New(\"missing.hlp\"):Popup(THelp():New())", "NIL"},
  });
  Sleep(300);
  EXPECT_TRUE(answerer.messages().empty());
}

TEST_F(Help, AnUnreadableHtmlHelpFileOpensNoViewer) {
  std::string bogus = folder / "bogus.chm";
  writeFile(bogus, "this is not a compiled help file");
  BoxAnswerer answerer;
  runSteps({
      {"o := THelp():New(" + literal(bogus) + "), o:ShowTopic(\"intro.htm\")", ".F."},
      {"o:ShowContext(1000)", "NIL"},
      {"o:ShowKeyword(\"loop\", .F.)", ".F."},
      {"o:Close()", "NIL"},
  });
}

}  // namespace
}  // namespace tarvel::test
