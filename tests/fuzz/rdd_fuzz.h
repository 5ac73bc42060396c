// What the database fuzz targets share: a scratch folder of their own, files written there, and
// the database functions called with every error caught.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "runtime/os/os.h"

namespace fuzzing {

inline const std::string& scratch() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("tarvel-rdd-fuzz-" + std::to_string(tarvel::os::epochMilliseconds()));
    std::filesystem::create_directories(d);
    tarvel::Settings::at(tarvel::_SET_DEFAULT) = tarvel::Value::string(d.string());
    return d.string();
  }();
  return dir;
}

inline void writeScratch(const std::string& name, std::string_view bytes) {
  std::ofstream(std::filesystem::path(scratch()) / name, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), std::streamsize(bytes.size()));
}

inline tarvel::Value call(std::string_view name, std::vector<tarvel::Value> args = {}) {
  return tarvel::callFunction(name, std::move(args));
}

// Runs the body with errors caught; a database error ends it like any other.
inline void guardedRun(const std::function<void()>& body) {
  tarvel::Value error;
  try {
    tarvel::FrameGuard frame(tarvel::intern("FUZZ"), nullptr, 0);
    tarvel::catchErrors(body, &error);
  } catch (tarvel::QuitException&) {
  }
}

// Visits every record in the current order both ways, reading every field.
inline void walkTable(int maxSteps = 2000) {
  using tarvel::Value;
  int fields = int(call("FCOUNT").asInteger());
  int steps = 0;
  for (call("DBGOTOP"); !call("EOF").asLogical() && steps < maxSteps; call("DBSKIP"), ++steps)
    for (int i = 1; i <= fields; ++i) call("FIELDGET", {Value::integer(i)});
  steps = 0;
  for (call("DBGOBOTTOM"); !call("BOF").asLogical() && steps < maxSteps; call("DBSKIP", {Value::integer(-1)}), ++steps)
    call("RECNO");
}

// A small table our own code writes, with a memo field, for the index and memo targets.
inline void makeTable(const char* name, const char* driver, int records) {
  using tarvel::Value;
  auto def = [](const char* n, const char* t, int l) {
    auto* row = new tarvel::Array();
    row->items = {Value::string(n), Value::string(t), Value::integer(l), Value::integer(0)};
    return Value::array(row);
  };
  auto* st = new tarvel::Array();
  st->items = {def("NAME", "C", 6), def("NUM", "N", 5), def("NOTE", "M", 10)};
  guardedRun([&] {
    call("DBCREATE", {Value::string(name), Value::array(st), Value::string(driver)});
    call("DBUSEAREA", {Value::logical(true), Value::string(driver), Value::string(name)});
    for (int i = 0; i < records; ++i) {
      call("DBAPPEND");
      call("FIELDPUT", {Value::integer(1), Value::string(std::string(1, char('a' + i % 26)) + "x")});
      call("FIELDPUT", {Value::integer(2), Value::integer(i * 7 % 50)});
    }
    call("DBCLOSEAREA");
  });
}

}  // namespace fuzzing
