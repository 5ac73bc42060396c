// What the controls' tests share: the framework started once, a form to put controls on, and
// the macro text helpers of the framework's tests.
#pragma once

#include <gtest/gtest.h>

#include "../gui_support.h"
#include "../helpers.h"
#include "framework/app/app.h"

namespace tarvel::test {

// Puts a value into a PUBLIC variable, so that macro text reaches it by name.
inline void publish(const char* name, const Value& value) {
  Symbol* s = intern(name);
  Memvars::declarePublic(s);
  Memvars::put(s, value);
}

// A macro-text literal of a text.
inline std::string literal(const std::string& text) { return "\"" + text + "\""; }

inline HWND hwndOfVar(const char* expr) { return fw::toHandle(macroEval(std::string(expr) + ":Handle")); }

// A shown form, oForm in macro text, ended after the test.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runSteps({
        {"oForm := TForm():New()", ""},
        {"oForm:cText := \"Controls\"", ""},
        {"oForm:SetBounds(40, 40, 640, 420)", ""},
        {"oForm:Create()", ""},
        {"oForm:Show()", ""},
    });
    form = hwndOfVar("oForm");
    ASSERT_NE(form, nullptr);
  }
  void TearDown() override {
    runSteps({{"oForm:End()", ""}});
    fw::processMessages();
  }
  // Lets the form's window handle what was posted to it.
  void pump(DWORD ms = 100) { driver::waitUntil([] { return false; }, ms); }
  HWND form = nullptr;
};

}  // namespace tarvel::test
