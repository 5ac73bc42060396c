// Fuzzes the table reader: arbitrary bytes are opened as a DBF file, then every record is read
// in both directions, changed, appended to and packed. Whatever the header and records hold, the
// driver answers with data or with a run-time error; a crash, a sanitizer report or a hang is its
// own fault.
#include <cstddef>
#include <cstdint>

#include "rdd_fuzz.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool ready = [] {
    fuzzing::startRunTime({"LEN", "VALTYPE"});
    fuzzing::scratch();
    return true;
  }();
  if (size > 65536) return 0;
  fuzzing::writeScratch("f.dbf", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzing::writeScratch("f.dbt", std::string(1024, '\0'));
  fuzzing::guardedRun([] {
    if (!fuzzing::call("DBUSEAREA", {Value::logical(true), Value::string("DBFNTX"), Value::string("f")}).asLogical())
      return;
    fuzzing::walkTable();
    fuzzing::call("DBGOTO", {Value::integer(1)});
    fuzzing::call("FIELDPUT", {Value::integer(1), Value::string("zz")});
    fuzzing::call("DBAPPEND");
    fuzzing::call("DBDELETE");
    fuzzing::call("__DBPACK");
    fuzzing::walkTable();
  });
  fuzzing::guardedRun([] { fuzzing::call("DBCLOSEALL"); });
  collectGarbage();
  return 0;
}
