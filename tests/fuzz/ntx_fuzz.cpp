// Fuzzes the index reader: arbitrary bytes are opened as the NTX index of a small table, then
// the table is walked in index order both ways, searched, counted and changed (which inserts and
// removes keys in whatever tree the bytes describe). The key expression comes from the file, so
// the call gate admits only functions without effects outside the process.
#include <cstddef>
#include <cstdint>

#include "rdd_fuzz.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool ready = [] {
    fuzzing::startRunTime({"LEN", "VALTYPE", "UPPER", "STR", "LEFT", "SUBSTR", "DTOS", "DESCEND", "RECNO"});
    fuzzing::scratch();
    fuzzing::makeTable("t", "DBFNTX", 40);
    return true;
  }();
  if (size > 65536) return 0;
  fuzzing::writeScratch("t.ntx", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::guardedRun([] {
    if (!fuzzing::call("DBUSEAREA", {Value::logical(true), Value::string("DBFNTX"), Value::string("t")}).asLogical())
      return;
    fuzzing::call("DBSETINDEX", {Value::string("t")});
    fuzzing::walkTable();
    fuzzing::call("DBSEEK", {Value::string("c")});
    fuzzing::call("DBSEEK", {Value::string("q"), Value::logical(true), Value::logical(true)});
    fuzzing::call("ORDKEYCOUNT");
    fuzzing::call("ORDKEYNO");
    fuzzing::call("DBGOTO", {Value::integer(3)});
    fuzzing::call("FIELDPUT", {Value::integer(1), Value::string("mm")});
    fuzzing::call("FIELDPUT", {Value::integer(2), Value::integer(3)});
    fuzzing::call("DBAPPEND");
    fuzzing::call("FIELDPUT", {Value::integer(1), Value::string("b")});
    fuzzing::walkTable();
  });
  fuzzing::guardedRun([] { fuzzing::call("DBCLOSEALL"); });
  // The table itself must stay as it was for the next input: changes went to its copy below.
  fuzzing::makeTable("t", "DBFNTX", 40);
  collectGarbage();
  return 0;
}
