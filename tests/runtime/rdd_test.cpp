// The database drivers: DBF, DBT and FPT files written byte for byte as the format fixes them,
// NTX indexes kept in order through changes, work areas and aliases, recovery of a table whose
// writer died, damaged files, and locks between two processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "runtime/core/date.h"
#include "runtime/os/os.h"
#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

Value A(std::vector<Value> items) {
  auto* a = new Array();
  a->items = std::move(items);
  return Value::array(a);
}

Value fieldDef(const char* name, const char* type, int len, int dec) { return A({S(name), S(type), N(len), N(dec)}); }

unsigned le16(const std::string& b, size_t at) { return uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8); }
unsigned le32(const std::string& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

class Rdd : public ::testing::Test {
 protected:
  void SetUp() override {
    initRuntime();
    Settings::reset();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tarvel-rdd-" + std::to_string(rd()) + std::to_string(os::epochMilliseconds()));
    fs::create_directories(dir_);
    Settings::at(_SET_DEFAULT) = S(dir_.string());
    call("RDDSETDEFAULT", {S("DBFNTX")});
  }
  void TearDown() override {
    call("DBCLOSEALL");
    Settings::reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string bytes(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeBytes(const std::string& name, const std::string& b) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << b;
  }
  Value eval(std::string_view text) { return macroEval(text); }
  // The genCode of the error the body raises; 0 when it raises none.
  int errorOf(const std::function<void()>& body) {
    Value e;
    if (!catchErrors(body, &e)) return 0;
    return ErrorView::of(e).genCode;
  }
  // The values of an expression over the records in the current order.
  std::vector<std::string> walk(std::string_view expr) {
    std::vector<std::string> out;
    for (call("DBGOTOP"); !call("EOF").asLogical(); call("DBSKIP")) out.push_back(displayText(eval(expr)));
    return out;
  }

  fs::path dir_;
};

}  // namespace

TEST_F(Rdd, CreatedTableHasTheDbaseHeaderAndRecordsByteForByte) {
  ASSERT_TRUE(call("DBCREATE", {S("t"), A({fieldDef("NAME", "C", 5, 0), fieldDef("AMOUNT", "N", 6, 2),
                                           fieldDef("BORN", "D", 8, 0), fieldDef("OK", "L", 1, 0)})})
                  .asLogical());
  std::string b = bytes("t.dbf");
  ASSERT_EQ(b.size(), 32u + 4 * 32 + 2 + 1);
  int32_t j, ms;
  localNow(j, ms);
  int y, m, d;
  ymdFromJulian(j, y, m, d);
  EXPECT_EQ(uint8_t(b[0]), 0x03);
  EXPECT_EQ(uint8_t(b[1]), y - 1900);
  EXPECT_EQ(uint8_t(b[2]), m);
  EXPECT_EQ(uint8_t(b[3]), d);
  EXPECT_EQ(le32(b, 4), 0u);
  EXPECT_EQ(le16(b, 8), 162u);
  EXPECT_EQ(le16(b, 10), 21u);
  EXPECT_EQ(b.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[43], 'C');
  EXPECT_EQ(b[48], 5);
  EXPECT_EQ(b.substr(64, 11), std::string("AMOUNT\0\0\0\0\0", 11));
  EXPECT_EQ(b[75], 'N');
  EXPECT_EQ(b[80], 6);
  EXPECT_EQ(b[81], 2);
  EXPECT_EQ(b[107], 'D');
  EXPECT_EQ(b[139], 'L');
  EXPECT_EQ(uint8_t(b[160]), 0x0D);
  EXPECT_EQ(uint8_t(b[162]), 0x1A);

  call("DBUSEAREA", {L(true), Value(), S("t")});
  call("DBAPPEND");
  eval("FIELD->NAME := 'abc'");
  eval("t->AMOUNT := 123.456");
  eval("FIELD->BORN := SToD('20240131')");
  eval("FIELD->OK := .T.");
  call("DBAPPEND");
  call("DBDELETE");
  call("DBCLOSEAREA");
  b = bytes("t.dbf");
  ASSERT_EQ(b.size(), 163u + 2 * 21);
  EXPECT_EQ(le32(b, 4), 2u);
  EXPECT_EQ(b.substr(162, 21), " abc  123.4620240131T");
  EXPECT_EQ(b.substr(183, 21), "*" + std::string(20, ' '));
  EXPECT_EQ(uint8_t(b.back()), 0x1A);
}

TEST_F(Rdd, MemosRoundTripThroughBothMemoDrivers) {
  struct Case {
    const char* driver;
    const char* ext;
    uint8_t version;
  };
  const Case cases[] = {{"DBFNTX", "dbt", 0x83}, {"DBFFPT", "fpt", 0xF5}};
  const std::string big(2000, 'z');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    std::string name = std::string("m_") + c.ext;
    call("DBCREATE", {S(name), A({fieldDef("ID", "N", 3, 0), fieldDef("NOTE", "M", 10, 0)}), S(c.driver)});
    EXPECT_EQ(uint8_t(bytes(name + ".dbf")[0]), c.version);
    ASSERT_TRUE(fs::exists(path(name + "." + c.ext)));
    call("DBUSEAREA", {L(true), S(c.driver), S(name)});
    const std::vector<std::string> notes = {"", "hello", big, "line one\r\nline two"};
    for (size_t i = 0; i < notes.size(); ++i) {
      call("DBAPPEND");
      call("FIELDPUT", {N(1), N(int64_t(i))});
      call("FIELDPUT", {N(2), S(notes[i])});
    }
    // Rewritten shorter (in place) and longer (moved).
    call("DBGOTO", {N(2)});
    call("FIELDPUT", {N(2), S("hi")});
    call("DBGOTO", {N(4)});
    call("FIELDPUT", {N(2), S(big + big)});
    call("DBCLOSEAREA");
    call("DBUSEAREA", {L(true), S(c.driver), S(name)});
    EXPECT_EQ(walk("FIELD->NOTE"), (std::vector<std::string>{"", "hi", big, big + big}));
    call("DBCLOSEAREA");
  }
  // A DBT memo is its text and two end marks at a 512-byte block.
  std::string dbt = bytes("m_dbt.dbt");
  ASSERT_GE(dbt.size(), 1024u);
  EXPECT_EQ(dbt.substr(512, 4), "hi\x1A\x1A");
  EXPECT_EQ(bytes("m_dbt.dbf").substr(98 + 14 + 4, 10), "         1");  // record 2, after ID
  // An FPT memo: type 1 and its length, big-endian, at its block.
  std::string fpt = bytes("m_fpt.fpt");
  EXPECT_EQ(fpt.substr(6, 2), std::string("\0\x40", 2));
  EXPECT_EQ(fpt.substr(512, 10), std::string("\0\0\0\1\0\0\0\2hi", 10));
}

TEST_F(Rdd, IndexKeepsKeysInOrderThroughAppendsAndChanges) {
  call("DBCREATE", {S("ix"), A({fieldDef("NAME", "C", 8, 0), fieldDef("NUM", "N", 7, 2)})});
  call("DBUSEAREA", {L(true), Value(), S("ix")});
  call("DBCREATEINDEX", {S("ixname"), S("NAME"), Value()});
  std::mt19937 rng(7);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string n;
    for (int k = 0; k < 5; ++k) n += char('A' + rng() % 6);
    call("DBAPPEND");
    call("FIELDPUT", {N(1), S(n)});
    call("FIELDPUT", {N(2), Value::number((double(rng() % 20000) - 10000) / 100, 7, 2)});
    names.push_back(n);
  }
  // Change a third of the keys, which moves them in the tree.
  for (int i = 0; i < 1000; ++i) {
    uint32_t rec = uint32_t(rng() % 3000) + 1;
    call("DBGOTO", {N(rec)});
    std::string n = "Z" + std::to_string(i);
    call("FIELDPUT", {N(1), S(n)});
    names[rec - 1] = n;
  }
  std::vector<std::string> got = walk("Trim(NAME)");
  std::vector<std::string> want = names;
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
    return (a + std::string(8 - a.size(), ' ')) < (b + std::string(8 - b.size(), ' '));
  });
  EXPECT_EQ(got, want);
  EXPECT_EQ(call("ORDKEYCOUNT").asInteger(), 3000);
  for (int i = 0; i < 50; ++i) {
    const std::string& n = names[size_t(rng() % 3000)];
    EXPECT_TRUE(call("DBSEEK", {S(n)}).asLogical()) << n;
    EXPECT_EQ(text(eval("Trim(NAME)")), n);
  }
  EXPECT_FALSE(call("DBSEEK", {S("ZZZZZZZ")}).asLogical());
  EXPECT_TRUE(call("EOF").asLogical());

  // The same table reopened with the index: same order, and a numeric index with negatives.
  call("DBCLOSEALL");
  call("DBUSEAREA", {L(true), Value(), S("ix")});
  call("DBSETINDEX", {S("ixname")});
  EXPECT_EQ(walk("Trim(NAME)"), want);
  call("DBCREATEINDEX", {S("ixnum"), S("NUM"), Value()});
  std::vector<std::string> nums = walk("NUM");
  std::vector<double> values;
  for (const std::string& s : nums) values.push_back(std::strtod(s.c_str(), nullptr));
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values.size(), 3000u);
}

TEST_F(Rdd, RecordChangedLastBeforeACloseReachesItsIndex) {
  call("DBCREATE", {S("lc"), A({fieldDef("NAME", "C", 4, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("lc")});
  call("DBCREATEINDEX", {S("lc"), S("NAME"), Value()});
  for (const char* n : {"bb", "aa"}) {
    call("DBAPPEND");
    call("FIELDPUT", {N(1), S(n)});
  }
  call("DBCLOSEAREA");
  call("DBUSEAREA", {L(true), Value(), S("lc")});
  call("DBSETINDEX", {S("lc")});
  call("DBGOTO", {N(1)});
  call("FIELDPUT", {N(1), S("cc")});
  call("DBCLOSEALL");
  call("DBUSEAREA", {L(true), Value(), S("lc")});
  call("DBSETINDEX", {S("lc")});
  EXPECT_EQ(walk("NAME"), (std::vector<std::string>{"aa  ", "cc  "}));
  EXPECT_EQ(call("ORDKEYCOUNT").asInteger(), 2);
}

TEST_F(Rdd, IndexOptionsChooseTheKeysAndTheirOrder) {
  call("DBCREATE", {S("op"), A({fieldDef("NAME", "C", 4, 0), fieldDef("N", "N", 3, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("op")});
  const char* rows[][2] = {{"bb", "2"}, {"aa", "1"}, {"bb", "3"}, {"cc", "4"}, {"aa", "5"}};
  for (auto& r : rows) {
    call("DBAPPEND");
    call("FIELDPUT", {N(1), S(r[0])});
    call("FIELDPUT", {N(2), N(std::atoi(r[1]))});
  }
  struct Case {
    const char* key;
    const char* forText;
    bool unique, descend;
    std::vector<std::string> order;  // record numbers
  };
  const std::vector<Case> cases = {
      {"NAME", "", false, false, {"2", "5", "1", "3", "4"}},
      {"NAME", "", true, false, {"2", "1", "4"}},
      {"NAME", "", false, true, {"4", "1", "3", "2", "5"}},
      {"NAME", "N > 2", false, false, {"5", "3", "4"}},
      {"Upper(NAME) + Str(N, 3)", "", false, true, {"4", "3", "1", "5", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    call("ORDCONDSET", {S(c.forText), *c.forText ? macroBlock(c.forText) : Value(), Value(), Value(), Value(),
                        Value(), Value(), Value(), Value(), Value(), L(c.descend)});
    call("ORDCREATE", {S("opx"), Value(), S(c.key), Value(), L(c.unique)});
    std::vector<std::string> got;
    for (const std::string& s : walk("RecNo()")) got.push_back(s.substr(s.find_first_not_of(' ')));
    EXPECT_EQ(got, c.order);
    // The same order once reopened from the file.
    call("ORDLISTCLEAR");
    call("ORDLISTADD", {S("opx")});
    got.clear();
    for (const std::string& s : walk("RecNo()")) got.push_back(s.substr(s.find_first_not_of(' ')));
    EXPECT_EQ(got, c.order);
    EXPECT_EQ(text(call("ORDFOR")), c.forText);
  }
}

TEST_F(Rdd, NtxFileHasTheClassicPageLayout) {
  call("DBCREATE", {S("lay"), A({fieldDef("NAME", "C", 5, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("lay")});
  for (const char* n : {"cc", "aa", "bb"}) {
    call("DBAPPEND");
    call("FIELDPUT", {N(1), S(n)});
  }
  call("DBCREATEINDEX", {S("lay"), S("NAME"), Value(), L(true)});
  call("DBCLOSEAREA");
  std::string b = bytes("lay.ntx");
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(le16(b, 0), 6u);       // signature
  EXPECT_EQ(le32(b, 4), 1024u);    // root page
  EXPECT_EQ(le16(b, 12), 13u);     // item size: child, record, key
  EXPECT_EQ(le16(b, 14), 5u);      // key size
  EXPECT_EQ(le16(b, 16), 0u);      // decimals
  EXPECT_EQ(le16(b, 18), 67u);     // items per page: (1024 - 2) / (13 + 2) - 1
  EXPECT_EQ(le16(b, 20), 33u);     // half a page
  EXPECT_EQ(b.substr(22, 5), std::string("NAME\0", 5));
  EXPECT_EQ(b[278], 1);            // unique
  const size_t page = 1024, first = 2 + 2 * 68;
  EXPECT_EQ(le16(b, page), 3u);
  EXPECT_EQ(le16(b, page + 2), first);
  EXPECT_EQ(le16(b, page + 4), first + 13);
  struct Item {
    unsigned rec;
    const char* key;
  };
  const Item items[] = {{2, "aa   "}, {3, "bb   "}, {1, "cc   "}};
  for (size_t i = 0; i < 3; ++i) {
    size_t at = page + first + i * 13;
    EXPECT_EQ(le32(b, at), 0u);  // a leaf
    EXPECT_EQ(le32(b, at + 4), items[i].rec);
    EXPECT_EQ(b.substr(at + 8, 5), items[i].key);
  }
}

TEST_F(Rdd, TableWhoseWriterDiedIsCountedFromItsSize) {
  call("DBCREATE", {S("rc"), A({fieldDef("NAME", "C", 3, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("rc")});
  for (int i = 0; i < 3; ++i) {
    call("DBAPPEND");
    call("FIELDPUT", {N(1), S("r" + std::to_string(i))});
  }
  call("DBCLOSEAREA");
  std::string b = bytes("rc.dbf");
  // The data of a fourth record reached the disk, the header's count did not.
  writeBytes("rc.dbf", b.substr(0, b.size() - 1) + " r3 " + "\x1A");
  call("DBUSEAREA", {L(true), Value(), S("rc")});
  EXPECT_EQ(call("RECCOUNT").asInteger(), 4);
  EXPECT_EQ(walk("NAME"), (std::vector<std::string>{"r0 ", "r1 ", "r2 ", "r3 "}));
  call("DBCLOSEAREA");
  // The header counts a record whose data never arrived.
  b = bytes("rc.dbf");
  b[4] = 9;
  writeBytes("rc.dbf", b.substr(0, b.size() - 1 - 2));  // cut in the middle of the last record
  call("DBUSEAREA", {L(true), Value(), S("rc")});
  EXPECT_EQ(call("RECCOUNT").asInteger(), 3);
  call("DBAPPEND");
  call("FIELDPUT", {N(1), S("new")});
  call("DBCLOSEAREA");
  call("DBUSEAREA", {L(true), Value(), S("rc")});
  EXPECT_EQ(walk("NAME"), (std::vector<std::string>{"r0 ", "r1 ", "r2 ", "new"}));
}

TEST_F(Rdd, DamagedFilesRaiseErrorsNeverCrash) {
  call("DBCREATE", {S("good"), A({fieldDef("NAME", "C", 4, 0), fieldDef("NOTE", "M", 10, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("good")});
  for (const char* n : {"aa", "bb"}) {
    call("DBAPPEND");
    call("FIELDPUT", {N(1), S(n)});
    call("FIELDPUT", {N(2), S("memo " + std::string(n))});
  }
  call("DBCREATEINDEX", {S("good"), S("NAME"), Value()});
  call("DBCLOSEAREA");
  const std::string dbf = bytes("good.dbf"), dbt = bytes("good.dbt"), ntx = bytes("good.ntx");
  struct Case {
    const char* what;
    std::function<void(std::string&, std::string&, std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"header cut short", [](std::string& d, std::string&, std::string&) { d.resize(20); }},
      {"header length past the file", [](std::string& d, std::string&, std::string&) { d[9] = 0x7F; }},
      {"record length that fields do not add up to", [](std::string& d, std::string&, std::string&) { d[10] = 3; }},
      {"field of unknown type", [](std::string& d, std::string&, std::string&) { d[43] = 'Q'; }},
      {"memo block past the memo file",
       [](std::string& d, std::string&, std::string&) { d.replace(d.size() - 1 - 15 + 5, 10, "     99999"); }},
      {"index root page outside the file", [](std::string&, std::string&, std::string& x) { x[5] = 0x7F; }},
      {"index page with too many items", [](std::string&, std::string&, std::string& x) { x[1024] = char(0xFF); }},
      {"index item offset outside the page", [](std::string&, std::string&, std::string& x) { x[1026] = char(0xFF); x[1027] = 0x7F; }},
      {"index child pointing at itself", [](std::string&, std::string&, std::string& x) { x[1024 + 148 + 1] = 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string d = dbf, m = dbt, x = ntx;
    c.damage(d, m, x);
    writeBytes("good.dbf", d);
    writeBytes("good.dbt", m);
    writeBytes("good.ntx", x);
    int code = errorOf([&] {
      call("DBUSEAREA", {L(true), Value(), S("good")});
      call("DBSETINDEX", {S("good")});
      call("DBGOTOP");
      while (!call("EOF").asLogical()) {
        call("FIELDGET", {N(2)});
        call("DBSKIP");
      }
      call("DBSEEK", {S("bb")});
    });
    EXPECT_EQ(code, EG_CORRUPTION);
    call("DBCLOSEALL");
  }
}

TEST_F(Rdd, WorkAreasAliasesAndFieldsResolveByName) {
  call("DBCREATE", {S("one"), A({fieldDef("NAME", "C", 6, 0), fieldDef("ID", "N", 3, 0)})});
  call("DBCREATE", {S("two"), A({fieldDef("NAME", "C", 6, 0), fieldDef("REF", "N", 3, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("one")});
  call("DBAPPEND");
  eval("FIELD->NAME := 'first', ID := 7");
  call("DBUSEAREA", {L(true), Value(), S("two"), S("other")});
  call("DBAPPEND");
  eval("other->NAME := 'second'");
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"Select()", "2"},         {"Select('one')", "1"},      {"Select('nothing')", "0"},
      {"Alias()", "OTHER"},      {"NAME", "second"},          {"one->NAME", "first "},
      {"ONE->ID", "7"},          {"(1)->NAME", "first "},      {"one->(RecNo() + ID)", "8"},
      {"other->(Alias())", "OTHER"}, {"FIELD->REF", "0"},     {"one->(FieldPos('ID'))", "2"},
      {"Used()", ".T."},         {"(3)->(Used())", ".F."},    {"Alias()", "OTHER"},
  };
  for (const Case& c : cases) {
    std::string got = displayText(eval(c.expr));
    got.erase(0, got.find_first_not_of(' '));
    EXPECT_EQ(got, c.want) << c.expr;
  }
  // A name that is no field of the current area is a memory variable.
  EXPECT_EQ(errorOf([&] { eval("ID"); }), EG_NOVAR);
  EXPECT_EQ(errorOf([&] { eval("nosuch->NAME"); }), EG_NOALIAS);
  // The alias is taken: a second open under it is refused.
  call("DBSELECTAREA", {N(5)});
  EXPECT_EQ(errorOf([&] { call("DBUSEAREA", {L(false), Value(), S("one"), S("OTHER")}); }), EG_DUPALIAS);
  call("DBCREATE", {S("three"), A({fieldDef("CODE", "C", 2, 0)})});
  call("DBSELECTAREA", {N(65535)});
  EXPECT_EQ(call("SELECT").asInteger(), 65535);
  call("DBUSEAREA", {L(false), Value(), S("three"), S("LAST")});
  EXPECT_EQ(text(eval("LAST->CODE")), "  ");
  EXPECT_EQ(eval("Select('LAST')").asInteger(), 65535);
  call("DBCLOSEALL");
  EXPECT_EQ(call("SELECT").asInteger(), 65535);
  EXPECT_EQ(errorOf([&] { eval("one->NAME"); }), EG_NOALIAS);
}

TEST_F(Rdd, InformationFunctionsDescribeTheAreaItsOrdersAndLocks) {
  call("DBCREATE", {S("inf"), A({fieldDef("NAME", "C", 5, 0), fieldDef("NOTE", "M", 10, 0)}), S("DBFFPT")});
  call("DBUSEAREA", {L(true), S("DBFFPT"), S("inf"), Value(), L(true)});
  for (const char* n : {"b", "a", "c"}) {
    call("DBAPPEND");
    call("FIELDPUT", {N(1), S(n)});
  }
  call("ORDCONDSET", {S("NAME > 'a'"), macroBlock("NAME > 'a'")});
  call("ORDCREATE", {S("inf"), Value(), S("NAME"), Value(), L(false)});
  call("DBSEEK", {S("c")});
  call("DBRLOCK", {N(1)});
  call("DBRLOCK", {N(3)});
  struct Case {
    const char* expr;
    const char* want;
  };
  const Case cases[] = {
      {"RddName()", "DBFFPT"},
      {"dbInfo(10) == dbInfo(10) .AND. '.dbf' $ dbInfo(10)", ".T."},
      {"dbInfo(36)", ".T."},
      {"dbInfo(37)", ".fpt"},
      {"Len(dbRLockList())", "2"},
      {"dbRLockList()[1]", "3"},  // the appended record stays locked
      {"dbRecordInfo(2, 1)", ".T."},
      {"dbRecordInfo(2, 2)", ".F."},
      {"dbRecordInfo(3)", "16"},
      {"IndexOrd()", "1"},
      {"OrdKey()", "NAME"},
      {"OrdFor()", "NAME > 'a'"},
      {"OrdName(1)", "INF"},
      {"OrdBagName(1)", "inf.ntx"},
      {"dbOrderInfo(11)", ".T."},  // DBOI_ISCOND
      {"dbOrderInfo(13)", ".F."},  // DBOI_UNIQUE
      {"dbOrderInfo(9)", "1"},     // DBOI_ORDERCOUNT
      {"dbOrderInfo(25)", "5"},
      {"OrdKeyCount()", "2"},
      {"OrdKeyNo()", "2"},
      {"RecNo()", "3"},
      {"Len(dbStruct())", "2"},
      {"dbStruct()[2][2]", "M"},
      {"FieldName(2)", "NOTE"},
      {"LUpdate() == Date()", ".T."},
  };
  for (const Case& c : cases) {
    std::string got = displayText(eval(c.expr));
    got.erase(0, got.find_first_not_of(' '));
    EXPECT_EQ(got, c.want) << c.expr;
  }
  call("DBRUNLOCK", {N(1)});
  EXPECT_EQ(eval("Len(dbRLockList())").asInteger(), 1);
  call("DBUNLOCK");
  EXPECT_EQ(eval("Len(dbRLockList())").asInteger(), 0);
}

TEST_F(Rdd, TransfersRoundTripThroughEveryFormat) {
  call("DBCREATE", {S("src"), A({fieldDef("NAME", "C", 6, 0), fieldDef("N", "N", 6, 2), fieldDef("D", "D", 8, 0),
                                 fieldDef("L", "L", 1, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("src")});
  eval("dbAppend(), FIELD->NAME := 'ann', FIELD->N := -1.5, FIELD->D := SToD('20200229'), FIELD->L := .T.");
  eval("dbAppend(), FIELD->NAME := 'bob, jr', FIELD->N := 12.25, FIELD->L := .F.");
  const std::vector<std::string> want = walk("NAME + Str(N, 6, 2) + DToS(D) + iif(L, 'T', 'F')");
  struct Case {
    const char* copy;
    const char* append;
    const char* file;
  };
  const Case cases[] = {
      {"__dbCopy('c1')", "__dbApp('c1')", "c1.dbf"},
      {"__dbSDF(.T., 'c2')", "__dbSDF(.F., 'c2')", "c2.txt"},
      {"__dbDelim(.T., 'c3')", "__dbDelim(.F., 'c3')", "c3.txt"},
      {"__dbDelim(.T., 'c4', '|')", "__dbDelim(.F., 'c4', '|')", "c4.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    call("DBSELECTAREA", {S("src")});
    eval(c.copy);
    EXPECT_TRUE(fs::exists(path(c.file)));
    call("DBCREATE", {S("dst"), call("DBSTRUCT")});
    call("DBUSEAREA", {L(true), Value(), S("dst")});
    eval(c.append);
    EXPECT_EQ(walk("NAME + Str(N, 6, 2) + DToS(D) + iif(L, 'T', 'F')"), want);
    call("DBCLOSEAREA");
  }
  EXPECT_EQ(bytes("c3.txt"), "\"ann\",-1.50,20200229,T\r\n\"bob, j\",12.25,        ,F\r\n\x1A");
  EXPECT_EQ(bytes("c2.txt"), "ann    -1.5020200229T\r\nbob, j 12.25        F\r\n\x1A");
}

// ---- two processes ----

// The other process of the locking test: runs only when the test below starts it.
TEST(RddLockPeer, Run) {
  std::string dir;
  if (!os::getEnv("TARVEL_RDD_PEER", dir) || dir.empty()) GTEST_SKIP() << "started by the locking test only";
  initRuntime();
  Settings::at(_SET_DEFAULT) = S(dir);
  std::string out;
  netErrFlag() = false;
  bool opened = call("DBUSEAREA", {L(true), Value(), S("shared"), Value(), L(true)}).asLogical();
  out += std::string("open=") + (opened ? "T" : "F") + (netErrFlag() ? "N" : "") + " ";
  if (opened) {
    call("DBGOTO", {N(2)});
    out += std::string("rlock2=") + (call("RLOCK").asLogical() ? "T" : "F") + " ";
    call("DBGOTO", {N(1)});
    out += std::string("rlock1=") + (call("RLOCK").asLogical() ? "T" : "F") + " ";
    out += std::string("flock=") + (call("FLOCK").asLogical() ? "T" : "F") + " ";
    call("DBCLOSEAREA");
    netErrFlag() = false;
    bool ex = call("DBUSEAREA", {L(true), Value(), S("shared"), Value(), L(false)}).asLogical();
    out += std::string("exclusive=") + (ex ? "T" : "F") + (netErrFlag() ? "N" : "");
  }
  call("DBCLOSEALL");
  std::ofstream(fs::path(dir) / "peer.txt", std::ios::trunc) << out;
}

TEST_F(Rdd, SharedOpensAndLocksExcludeAnotherProcess) {
  call("DBCREATE", {S("shared"), A({fieldDef("NAME", "C", 4, 0)})});
  call("DBUSEAREA", {L(true), Value(), S("shared"), Value(), L(false)});
  call("DBAPPEND");
  call("DBAPPEND");
  call("DBCLOSEAREA");
  auto peer = [&] {
    fs::remove(path("peer.txt"));
    os::setEnv("TARVEL_RDD_PEER", dir_.string());
    std::string cmd = "\"" + os::executablePath() + "\" --gtest_filter=RddLockPeer.Run";
#ifdef _WIN32
    cmd = "\"" + cmd + " >NUL 2>&1\"";  // cmd.exe takes the outer quotes off
#else
    cmd += " >/dev/null 2>&1";
#endif
    int rc = std::system(cmd.c_str());
    os::unsetEnv("TARVEL_RDD_PEER");
    EXPECT_EQ(rc, 0);
    return bytes("peer.txt");
  };
  // Shared, with record 2 locked here: the other process opens, is refused record 2 and the file
  // lock, takes record 1, and cannot open the table for itself.
  call("DBUSEAREA", {L(true), Value(), S("shared"), Value(), L(true)});
  call("DBGOTO", {N(2)});
  ASSERT_TRUE(call("RLOCK").asLogical());
  EXPECT_EQ(peer(), "open=T rlock2=F rlock1=T flock=F exclusive=FN");
  // Once the lock is gone the file lock is free; an exclusive open here refuses the other's open.
  call("DBUNLOCK");
  call("DBCLOSEAREA");
  call("DBUSEAREA", {L(true), Value(), S("shared"), Value(), L(false)});
  EXPECT_EQ(peer(), "open=FN ");
  call("DBCLOSEAREA");
  EXPECT_EQ(peer(), "open=T rlock2=T rlock1=T flock=T exclusive=T");
}
