// Fuzzes the memo readers: the first byte chooses DBT or FPT, the rest is the memo file of a
// small table whose records point at its first blocks. Every memo is read, then rewritten shorter
// and longer, which walks the free-block bookkeeping of whatever header the bytes hold.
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
  if (size < 1 || size > 65536) return 0;
  bool fpt = data[0] & 1;
  const char* driver = fpt ? "DBFFPT" : "DBFNTX";
  fuzzing::makeTable("m", driver, 12);
  // Records point at blocks 1..12 (FPT: 8..19) whatever the memo file holds.
  {
    std::ifstream in(std::filesystem::path(fuzzing::scratch()) / "m.dbf", std::ios::binary);
    std::string dbf((std::istreambuf_iterator<char>(in)), {});
    size_t header = size_t(uint8_t(dbf[8]) | (uint8_t(dbf[9]) << 8));
    size_t recLen = size_t(uint8_t(dbf[10]) | (uint8_t(dbf[11]) << 8));
    for (size_t r = 0; r < 12 && header + (r + 1) * recLen <= dbf.size(); ++r) {
      std::string block = std::to_string(r + (fpt ? 8 : 1));
      block.insert(0, 10 - block.size(), ' ');
      dbf.replace(header + r * recLen + 1 + 6 + 5, 10, block);
    }
    fuzzing::writeScratch("m.dbf", dbf);
  }
  fuzzing::writeScratch(fpt ? "m.fpt" : "m.dbt", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  fuzzing::guardedRun([&] {
    if (!fuzzing::call("DBUSEAREA", {Value::logical(true), Value::string(driver), Value::string("m")}).asLogical())
      return;
    fuzzing::walkTable();
    for (int r = 1; r <= 12; r += 3) {
      fuzzing::call("DBGOTO", {Value::integer(r)});
      fuzzing::call("FIELDPUT", {Value::integer(3), Value::string("short")});
      fuzzing::call("FIELDPUT", {Value::integer(3), Value::string(std::string(700, 'x'))});
    }
    fuzzing::walkTable();
  });
  fuzzing::guardedRun([] { fuzzing::call("DBCLOSEALL"); });
  collectGarbage();
  return 0;
}
