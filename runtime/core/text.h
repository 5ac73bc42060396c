// Values as text: Str() and the width and decimals rules, the forms `?` prints, dates under SET
// DATE, and the value-to-expression text of hb_ValToExp(). One place, so that every printer of a
// value agrees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value.h"

namespace tarvel {

// Str( n [, width [, decimals]] ): width < 0 and decimals < 0 mean "as the value keeps them".
// Too narrow a width gives asterisks, as xBase does.
std::string numberToString(const Value& n, int width = -1, int decimals = -1);

// The text `?` / QOut() print for any value ("NIL", ".T.", numbers as Str(), dates as DToC() ...;
// nothing for arrays, hashes and objects).
std::string displayText(const Value& v);

// hb_ValToExp(): source text that evaluates back to the value.
std::string valueToExpression(const Value& v);

// ---- dates ----
int32_t julianFromYmd(int year, int month, int day);  // 0 for an invalid date
void ymdFromJulian(int32_t julian, int& year, int& month, int& day);
std::string dateToString(int32_t julian);             // DToC() under SET DATE / SET CENTURY
std::string dateToDtos(int32_t julian);               // DToS(): "YYYYMMDD", 8 blanks if empty
int32_t dateFromString(std::string_view text);        // CToD() under SET DATE / SET EPOCH
int32_t dateFromDtos(std::string_view text);          // SToD()
std::string timestampToString(int32_t julian, int32_t ms, bool iso = false);  // hb_TSToStr()

}  // namespace tarvel
