// The numeric functions: Abs, Int, Round, Mod, Min, Max, Sqrt, Exp, Log, Str, StrZero, Val,
// LenNum, hb_ntos, hb_NToC and the random numbers.
//
// Each keeps the width and decimals conventions of the operators (ops.h): a function that hands a
// number back unchanged in kind (Abs, Int, Min, Max) keeps the argument's width, one that computes
// a new value (Round) gets a width from the result's magnitude, and the transcendental ones give
// SET DECIMALS decimals. A wrong argument raises the function's own substitutable argument error
// carrying every argument of the call, and the error block's answer becomes the result.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "runtime/runtime.h"

namespace tarvel {
namespace {

Value argumentError(int subCode, const char* function, Args& args) {
  return raiseSubst(EG_ARG, subCode, function, args.toArray());
}

int widthOf(const Value& v) {
  if (v.width() > 0) return v.width();
  return v.isInteger() ? Value::defaultIntWidth(v.asInteger()) : Value::defaultDoubleWidth(v.asDouble());
}

bool fitsInteger(double d) { return d > -9.2e18 && d < 9.2e18; }

std::string trimLeft(std::string s) {
  size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

// Rounds an integer at a power of ten (decimals < 0) exactly, halves away from zero.
Value roundInteger(int64_t n, int decimals) {
  if (decimals >= 0) return Value::integer(n);
  if (decimals < -18) return Value::integer(0);
  int64_t p = 1;
  for (int i = 0; i < -decimals; ++i) p *= 10;
  int64_t q = n / p, rem = n % p;
  if (rem >= 0 ? rem >= p - rem : -rem >= p + rem) q += n < 0 ? -1 : 1;
  int64_t r;
  if (__builtin_mul_overflow(q, p, &r)) return Value::number(double(q) * double(p), 0);
  return Value::integer(r);
}

// Str( n [, nWidth [, nDecimals]] ) and the functions built on it. A width below one counts as
// none; decimals without a width widen the number's own width by what they add.
bool strArgs(Args& args, int& width, int& decimals) {
  const Value& n = args[1];
  const Value& w = args[2];
  const Value& d = args[3];
  if (!n.isNumeric() || !(w.isNil() || w.isNumeric()) || !(d.isNil() || d.isNumeric())) return false;
  width = -1;
  decimals = -1;
  // A width below 1 stands for the default width of 10; any width given drops the decimals
  // unless they are given too.
  if (w.isNumeric()) width = w.asDouble() >= 1 ? static_cast<int>(std::min(w.asDouble(), 65535.0)) : 10;
  if (d.isNumeric()) decimals = static_cast<int>(std::max(0.0, std::min(d.asDouble(), double(kMaxDecimals))));
  else if (width >= 0) decimals = 0;
  if (width < 0 && decimals >= 0) width = widthOf(n) + (decimals > 0 ? decimals + 1 : 0);
  return true;
}

// ---- Val() ----

// Columns the integer part of a double takes, sign included: a long row of digits can round up to
// one more digit than it was written with.
int doubleColumns(double magnitude, bool negative) {
  int digits = std::snprintf(nullptr, 0, "%.0f", std::trunc(magnitude));
  return digits + (negative && magnitude != 0 ? 1 : 0);
}

// Val( c ): leading blanks, a sign, digits and one decimal point; the first other byte ends the
// number. The result is as wide as the text (never narrower than its own digits), with as many
// decimals as digits were written after the point.
Value parseNumber(std::string_view s) {
  if (s.empty()) return Value::integer(0);  // no text, no width of its own: the default one
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::string digits;
  size_t intDigits = 0, decimals = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      (point ? decimals : intDigits)++;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  const int length = static_cast<int>(s.size());
  // Columns the integer part needs: its digits without leading zeros (at least one) and the sign.
  size_t significant = intDigits;
  for (size_t k = 0; k < intDigits && significant > 1 && digits[k] == '0'; ++k) --significant;
  const bool nonZero = digits.find_first_not_of('0') != std::string::npos;
  const int needed = static_cast<int>(std::max<size_t>(significant, 1)) + (negative && nonZero ? 1 : 0);
  if (!point) {
    int64_t n = 0;
    bool overflow = false;
    for (char c : digits) overflow = overflow || __builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, c - '0', &n);
    if (!overflow) return Value::integer(negative ? -n : n, std::max(length, needed));
    double d = std::strtod(digits.c_str(), nullptr);
    return Value::number(negative ? -d : d, std::max({length, needed, doubleColumns(d, negative)}), 0);
  }
  std::string text = digits.substr(0, intDigits) + "." + digits.substr(intDigits) + "0";
  double d = std::strtod(text.c_str(), nullptr);
  int dec = static_cast<int>(std::min<size_t>(decimals, kMaxDecimals));
  int width = std::max({length - dec - 1, needed, doubleColumns(d, negative)});
  if (negative) d = -d;
  return Value::number(d, width, dec);
}

// ---- random numbers ----

std::mt19937_64& generator() {
  static std::mt19937_64 g(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return g;
}

double randomUnit() { return std::generate_canonical<double, 53>(generator()); }

// ---- binary images of integers (least significant byte first) ----

// A numeric argument as an integer; 0 for anything else, NaN and values beyond 64 bits included.
int64_t integerOrZero(const Value& v) {
  if (v.isInteger()) return v.asInteger();
  if (v.isDouble() && fitsInteger(v.asDouble())) return static_cast<int64_t>(v.asDouble());
  return 0;
}

Value littleEndian(uint64_t n, int bytes) {
  char buf[8];
  for (int i = 0; i < bytes; ++i) buf[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return Value::string(std::string_view(buf, static_cast<size_t>(bytes)));
}

uint64_t fromLittleEndian(const Value& v, int bytes) {
  if (!v.isString()) return 0;
  std::string_view s = v.asString();
  uint64_t n = 0;
  for (int i = 0; i < bytes && static_cast<size_t>(i) < s.size(); ++i)
    n |= uint64_t{static_cast<unsigned char>(s[static_cast<size_t>(i)])} << (8 * i);
  return n;
}

}  // namespace

TARVEL_FUNCTION(ABS) {
  const Value& n = args[1];
  if (n.isInteger() && n.asInteger() != INT64_MIN) return Value::integer(std::abs(n.asInteger()), widthOf(n));
  if (n.isNumeric()) return Value::number(std::fabs(n.asDouble()), widthOf(n), n.isDouble() ? n.decimals() : 0);
  return argumentError(1089, "ABS", args);
}

TARVEL_FUNCTION(INT) {
  const Value& n = args[1];
  if (n.isInteger()) return n;
  if (!n.isNumeric()) return argumentError(1090, "INT", args);
  double t = std::trunc(n.asDouble());
  if (t == 0) t = 0;  // no negative zero
  if (fitsInteger(t)) return Value::integer(static_cast<int64_t>(t), widthOf(n));
  return Value::number(t, widthOf(n), 0);
}

TARVEL_FUNCTION(ROUND) {
  const Value& n = args[1];
  const Value& d = args[2];
  if (!n.isNumeric() || !d.isNumeric()) return argumentError(1094, "ROUND", args);
  int decimals = static_cast<int>(std::max(-400.0, std::min(d.asDouble(), 400.0)));
  if (n.isInteger()) {
    if (decimals > 0) return Value::number(n.asDouble(), std::min(decimals, kMaxDecimals));
    return roundInteger(n.asInteger(), decimals);
  }
  double r = roundDecimal(n.asDouble(), decimals);
  if (decimals > 0) return Value::number(r, std::min(decimals, kMaxDecimals));
  if (fitsInteger(r)) return Value::integer(static_cast<int64_t>(r));
  return Value::number(r, 0);
}

// Mod( a, b ): unlike %, the remainder takes the sign of the divisor (dBASE's modulus).
TARVEL_FUNCTION(MOD) {
  const Value& a = args[1];
  const Value& b = args[2];
  if (!a.isNumeric() || !b.isNumeric()) return raiseSubst(EG_ARG, 1085, "%", args.toArray());
  double x = a.asDouble(), y = b.asDouble();
  if (y == 0) return raiseSubst(EG_ZERODIV, 1341, "%", args.toArray());
  double r = std::fmod(x, y);
  if (r != 0 && ((r < 0) != (y < 0))) r += y;
  return Value::number(r);
}

namespace {

// Max/Min: numbers, dates (and timestamps), or logicals; the winning argument comes back as it is.
Value extreme(Args& args, bool wantMax, int subCode, const char* name) {
  const Value& a = args[1];
  const Value& b = args[2];
  int order;
  if (a.isNumeric() && b.isNumeric()) {
    order = a.isInteger() && b.isInteger() ? (a.asInteger() < b.asInteger() ? -1 : a.asInteger() > b.asInteger())
                                           : (a.asDouble() < b.asDouble() ? -1 : a.asDouble() > b.asDouble());
  } else if (a.isDateTime() && b.isDateTime()) {
    order = opLess(a, b).asLogical() ? -1 : (opGreater(a, b).asLogical() ? 1 : 0);
  } else if (a.isLogical() && b.isLogical()) {
    order = int(a.asLogical()) - int(b.asLogical());
  } else {
    return argumentError(subCode, name, args);
  }
  if (order == 0) return a;
  return (order > 0) == wantMax ? a : b;
}

}  // namespace

TARVEL_FUNCTION(MAX) { return extreme(args, true, 1093, "MAX"); }
TARVEL_FUNCTION(MIN) { return extreme(args, false, 1092, "MIN"); }

TARVEL_FUNCTION(SQRT) {
  const Value& n = args[1];
  if (!n.isNumeric()) return argumentError(1097, "SQRT", args);
  double x = n.asDouble();
  return Value::number(x > 0 ? std::sqrt(x) : 0.0);
}

TARVEL_FUNCTION(EXP) {
  const Value& n = args[1];
  if (!n.isNumeric()) return argumentError(1096, "EXP", args);
  return Value::number(std::exp(n.asDouble()));
}

// Log( n ): the natural logarithm; zero and negative numbers give minus infinity, which prints
// as asterisks.
TARVEL_FUNCTION(LOG) {
  const Value& n = args[1];
  if (!n.isNumeric()) return argumentError(1095, "LOG", args);
  double x = n.asDouble();
  return Value::number(x > 0 ? std::log(x) : -HUGE_VAL);
}

TARVEL_FUNCTION(STR) {
  int width, decimals;
  if (!strArgs(args, width, decimals)) return argumentError(1099, "STR", args);
  return Value::string(numberToString(args[1], width, decimals));
}

// StrZero(): Str() with leading zeros; a minus sign goes before them.
TARVEL_FUNCTION(STRZERO) {
  int width, decimals;
  if (!strArgs(args, width, decimals)) return argumentError(1099, "STRZERO", args);
  std::string s = numberToString(args[1], width, decimals);
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos || s[first] == '*') return Value::string(s);
  if (s[first] == '-') {
    s[first] = '0';
    s[0] = '-';
  }
  for (size_t i = s[0] == '-' ? 1 : 0; i < first; ++i) s[i] = '0';
  return Value::string(s);
}

TARVEL_FUNCTION(VAL) {
  const Value& s = args[1];
  if (!s.isString()) return argumentError(1098, "VAL", args);
  return parseNumber(s.asString());
}

// LenNum( n ): how many characters Str( n ) holds without its leading blanks.
TARVEL_FUNCTION(LENNUM) {
  const Value& n = args[1];
  if (!n.isNumeric()) return Value::integer(0);
  return Value::integer(static_cast<int64_t>(trimLeft(numberToString(n)).size()));
}

TARVEL_FUNCTION(HB_NTOS) {
  const Value& n = args[1];
  if (!n.isNumeric()) return Value::string("");
  return Value::string(trimLeft(numberToString(n)));
}

// hb_NToC( n [, nDecimals] ): the number without leading blanks or trailing zero decimals.
TARVEL_FUNCTION(HB_NTOC) {
  const Value& n = args[1];
  if (!n.isNumeric()) return Value::string("");
  int decimals = args[2].isNumeric() ? static_cast<int>(std::max(0.0, std::min(args[2].asDouble(), 99.0)))
                                     : (n.isDouble() ? n.decimals() : 0);
  // Wide enough for any finite double: the leading blanks are trimmed anyway.
  std::string s = trimLeft(numberToString(n, 320 + decimals, decimals));
  if (s.find('.') != std::string::npos && s.find('*') == std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return Value::string(s);
}

// hb_Random( [nMax] ) and hb_Random( nMin, nMax ): a real number in [nMin, nMax), 0 and 1 by default.
TARVEL_FUNCTION(HB_RANDOM) {
  double low = 0, high = 1;
  if (args.count() >= 2) {
    low = args.number(1);
    high = args.number(2, 1);
  } else if (args[1].isNumeric()) {
    high = args.number(1);
  }
  return Value::number(low + (high - low) * randomUnit());
}

// hb_RandomInt(): 0 or 1; hb_RandomInt( n ): 1 to n; hb_RandomInt( a, b ): a to b, ends included.
TARVEL_FUNCTION(HB_RANDOMINT) {
  int64_t low = 0, high = 1;
  if (args.count() >= 2) {
    low = integerOrZero(args[1]);
    high = integerOrZero(args[2]);
  } else if (args[1].isNumeric()) {
    low = 1;
    high = integerOrZero(args[1]);
  }
  if (low > high) std::swap(low, high);
  std::uniform_int_distribution<int64_t> pick(low, high);
  return Value::integer(pick(generator()));
}

// hb_RandomSeed( [n] ): restarts the sequence from n, or from the clock.
TARVEL_FUNCTION(HB_RANDOMSEED) {
  uint64_t seed = args[1].isNumeric() ? static_cast<uint64_t>(integerOrZero(args[1]))
                                      : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  generator().seed(seed);
  return Value();
}

TARVEL_FUNCTION(I2BIN) { return littleEndian(static_cast<uint64_t>(integerOrZero(args[1])), 2); }
TARVEL_FUNCTION(W2BIN) { return littleEndian(static_cast<uint64_t>(integerOrZero(args[1])), 2); }
TARVEL_FUNCTION(L2BIN) { return littleEndian(static_cast<uint64_t>(integerOrZero(args[1])), 4); }
TARVEL_FUNCTION(U2BIN) { return littleEndian(static_cast<uint64_t>(integerOrZero(args[1])), 4); }
TARVEL_FUNCTION(BIN2I) { return Value::integer(static_cast<int16_t>(fromLittleEndian(args[1], 2))); }
TARVEL_FUNCTION(BIN2W) { return Value::integer(static_cast<uint16_t>(fromLittleEndian(args[1], 2))); }
TARVEL_FUNCTION(BIN2L) { return Value::integer(static_cast<int32_t>(fromLittleEndian(args[1], 4))); }
TARVEL_FUNCTION(BIN2U) { return Value::integer(static_cast<uint32_t>(fromLittleEndian(args[1], 4))); }

}  // namespace tarvel
