// Dates and times of day: the calendar, the SET DATE formats and the clock.
//
// Dates are Julian day numbers of the proleptic Gregorian calendar, the count that the reference
// run time uses (1980-12-20 is day 2444594), so that date - date is a plain subtraction in days and
// DToS()/SToD() agree with any other xBase. Dates are made only for years 1 to 9999, but date
// arithmetic can step outside that range: a day from year 0 onwards still reads as its calendar
// date (DToS() and the other eight-character forms keep the last four digits of a longer year, so
// the day after 9999-12-31 prints as "00000101" while Year() gives 10000); a day before year 0
// reads as the empty date.
#include "date.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "set.h"

namespace tarvel {

namespace {

constexpr int32_t kFirstJulian = 1721060;  // 0000-01-01, the first day that reads as a date

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of `c` (case-insensitive) that starts at `i`.
size_t runLength(std::string_view s, size_t i) {
  char c = upperAscii(s[i]);
  size_t n = i;
  while (n < s.size() && upperAscii(s[n]) == c) ++n;
  return n - i;
}

// A field of `run` letters holding `value`: a run of one prints the number as it is, a longer run
// prints its last `run` digits with leading zeros (so "yy" is the year of the century).
void appendField(std::string& out, int value, size_t run) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(run), value);
  std::string_view digits(buf);
  if (run > 1 && digits.size() > run) digits = digits.substr(digits.size() - run);
  out += digits;
}

void append2(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

int daysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

int32_t julianFromYmd(int year, int month, int day) {
  if (year < 1 || year > 9999 || day < 1 || day > daysInMonth(year, month)) return 0;
  int64_t a = (14 - month) / 12;
  int64_t y = year + 4800 - a;
  int64_t m = month + 12 * a - 3;
  return static_cast<int32_t>(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

void ymdFromJulian(int32_t julian, int& year, int& month, int& day) {
  if (julian < kFirstJulian) {
    year = month = day = 0;
    return;
  }
  int64_t a = static_cast<int64_t>(julian) + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  month = static_cast<int>(m + 3 - 12 * (m / 10));
  year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

int dayOfWeek(int32_t julian) {
  if (julian < kFirstJulian) return 0;
  return static_cast<int>((static_cast<int64_t>(julian) + 1) % 7) + 1;
}

// ---- date formats ----

std::string formatDate(int32_t julian, std::string_view format) {
  int y, m, d;
  ymdFromJulian(julian, y, m, d);
  bool empty = m == 0;
  std::string out;
  out.reserve(format.size());
  for (size_t i = 0; i < format.size();) {
    char c = upperAscii(format[i]);
    if (c != 'D' && c != 'M' && c != 'Y') {
      out += format[i++];
      continue;
    }
    size_t run = runLength(format, i);
    size_t width = std::min<size_t>(run, c == 'Y' ? 4 : 2);
    if (empty) {
      out.append(width, ' ');
    } else {
      appendField(out, c == 'Y' ? y : c == 'M' ? m : d, width);
    }
    out.append(format.substr(i + width, run - width));  // letters past a field's width are text
    i += run;
  }
  return out;
}

int32_t parseDate(std::string_view text, std::string_view format, size_t* consumed) {
  int values[3] = {-1, -1, -1};  // day, month, year as read; -1 while missing
  int yearDigits = 0;
  bool anyDigit = false;
  size_t pos = 0;
  for (size_t i = 0; i < format.size();) {
    char c = upperAscii(format[i]);
    if (c != 'D' && c != 'M' && c != 'Y') {
      ++i;
      continue;
    }
    size_t run = runLength(format, i);
    i += run;
    size_t maxDigits = c == 'Y' ? 4 : 2;
    // Fields written one against the other ("yyyymmdd") can only be told apart by their widths.
    if (i < format.size()) {
      char next = upperAscii(format[i]);
      if (next == 'D' || next == 'M' || next == 'Y') maxDigits = std::min(maxDigits, run);
    }
    while (pos < text.size() && !isDigit(text[pos])) ++pos;
    size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < maxDigits && isDigit(text[pos])) value = value * 10 + (text[pos++] - '0');
    if (pos == start) continue;
    anyDigit = true;
    int slot = c == 'D' ? 0 : c == 'M' ? 1 : 2;
    values[slot] = value;
    if (slot == 2) yearDigits = static_cast<int>(pos - start);
  }
  if (consumed) *consumed = pos;
  if (!anyDigit || values[0] < 0 || values[1] < 0 || values[2] < 0) return 0;
  int year = values[2];
  if (yearDigits <= 2) {
    int epoch = epochSetting();
    year += epoch / 100 * 100;
    if (year < epoch) year += 100;
  }
  return julianFromYmd(year, values[1], values[0]);
}

std::string_view dateFormatSetting() {
  const Value& f = Settings::at(_SET_DATEFORMAT);
  return f.isString() ? f.asString() : std::string_view("mm/dd/yy");
}

int epochSetting() {
  const Value& e = Settings::at(_SET_EPOCH);
  double year = e.isNumeric() ? e.asDouble() : 1900;
  return (year >= 0 && year <= 9999) ? static_cast<int>(year) : 1900;
}

bool centuryOn() {
  std::string_view f = dateFormatSetting();
  for (size_t i = 0; i < f.size(); ++i) {
    if (upperAscii(f[i]) == 'Y' && runLength(f, i) >= 4) return true;
  }
  return false;
}

std::string britishDateFormat() { return centuryOn() ? "dd/mm/yyyy" : "dd/mm/yy"; }

std::string dateToString(int32_t julian) { return formatDate(julian, dateFormatSetting()); }

int32_t dateFromString(std::string_view text) { return parseDate(text, dateFormatSetting()); }

std::string dateToDtos(int32_t julian) {
  int y, m, d;
  ymdFromJulian(julian, y, m, d);
  if (m == 0) return std::string(8, ' ');
  std::string out;
  append2(out, y / 100);
  append2(out, y % 100);
  append2(out, m);
  append2(out, d);
  return out;
}

// Each position counts as its byte minus '0', digit or not: that is how the reference reads the
// eight characters, and why "19 90905" is a day of 1749 while "1999 905" is no day at all.
int32_t dateFromDtos(std::string_view text) {
  if (text.size() < 8) return 0;
  auto num = [&](size_t from, size_t count) {
    int v = 0;
    for (size_t i = from; i < from + count; ++i) v = v * 10 + (static_cast<unsigned char>(text[i]) - '0');
    return v;
  };
  return julianFromYmd(num(0, 4), num(4, 2), num(6, 2));
}

// ---- times of day ----

std::string formatTime(int32_t ms, std::string_view format) {
  if (ms < 0 || ms >= kMsPerDay) ms = 0;
  int hour = ms / 3600000, minute = ms / 60000 % 60, second = ms / 1000 % 60, fraction = ms % 1000;
  bool twelveHour = false;
  for (char c : format) twelveHour = twelveHour || upperAscii(c) == 'P';
  std::string out;
  for (size_t i = 0; i < format.size();) {
    char c = upperAscii(format[i]);
    if (c != 'H' && c != 'M' && c != 'S' && c != 'F' && c != 'P') {
      out += format[i++];
      continue;
    }
    size_t run = runLength(format, i);
    size_t width = std::min<size_t>(run, c == 'F' ? 3 : 2);
    switch (c) {
      case 'H': appendField(out, twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour, width); break;
      case 'M': appendField(out, minute, width); break;
      case 'S': appendField(out, second, width); break;
      case 'F': {  // the leading digits of the milliseconds: "ff" is hundredths
        char buf[4];
        std::snprintf(buf, sizeof buf, "%03d", fraction);
        out.append(buf, width);
        break;
      }
      default: out += width == 1 ? (hour < 12 ? "A" : "P") : (hour < 12 ? "AM" : "PM"); break;
    }
    out.append(format.substr(i + width, run - width));
    i += run;
  }
  return out;
}

bool parseTime(std::string_view text, int32_t& ms) {
  size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  auto number = [&](int& out, size_t maxDigits) {
    size_t start = pos;
    out = 0;
    while (pos < text.size() && pos - start < maxDigits && isDigit(text[pos])) out = out * 10 + (text[pos++] - '0');
    return pos > start;
  };
  skipBlanks();
  int h = 0, m = 0, s = 0, f = 0;
  if (!number(h, 2)) return false;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!number(m, 2)) return false;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!number(s, 2)) return false;
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        size_t start = pos;
        if (!number(f, 3)) return false;
        for (size_t digits = pos - start; digits < 3; ++digits) f *= 10;
        while (pos < text.size() && isDigit(text[pos])) ++pos;  // finer than milliseconds
      }
    }
  }
  skipBlanks();
  if (pos < text.size()) {
    char marker = upperAscii(text[pos]);
    if (marker != 'A' && marker != 'P') return false;
    ++pos;
    if (pos < text.size() && upperAscii(text[pos]) == 'M') ++pos;
    if (h < 1 || h > 12) return false;
    if (marker == 'P' && h < 12) h += 12;
    if (marker == 'A' && h == 12) h = 0;
    skipBlanks();
    if (pos < text.size()) return false;
  }
  if (h > 23 || m > 59 || s > 59) return false;
  ms = ((h * 60 + m) * 60 + s) * 1000 + f;
  return true;
}

std::string secondsToClock(int64_t seconds) {
  seconds %= 86400;
  if (seconds < 0) seconds += 86400;
  std::string out;
  append2(out, static_cast<int>(seconds / 3600));
  out += ':';
  append2(out, static_cast<int>(seconds / 60 % 60));
  out += ':';
  append2(out, static_cast<int>(seconds % 60));
  return out;
}

double clockToSeconds(std::string_view text) {
  // Each part reads as Val() would: leading blanks, then digits (the seconds may have a fraction).
  double parts[3] = {0, 0, 0};
  size_t pos = 0;
  for (int part = 0; part < 3 && pos <= text.size(); ++part) {
    size_t end = text.find(':', pos);
    std::string_view piece = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    size_t i = 0;
    while (i < piece.size() && piece[i] == ' ') ++i;
    double v = 0;
    for (int digits = 0; i < piece.size() && isDigit(piece[i]); ++i) {
      if (++digits <= 9) v = v * 10 + (piece[i] - '0');  // no clock part is longer; keep the sum finite
    }
    if (part == 2 && i < piece.size() && piece[i] == '.') {
      double scale = 0.1;
      for (++i; i < piece.size() && isDigit(piece[i]); ++i, scale /= 10) v += (piece[i] - '0') * scale;
    }
    parts[part] = v;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

void localNow(int32_t& julian, int32_t& ms) {
  using namespace std::chrono;
  int64_t since = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(since / 1000);
  std::tm local = *std::localtime(&t);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second shows as the one before
  julian = julianFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  ms = ((local.tm_hour * 60 + local.tm_min) * 60 + second) * 1000 + static_cast<int32_t>(since % 1000);
}

// ---- timestamps ----

bool timestampFromDigits(std::string_view text, int32_t& julian, int32_t& ms) {
  julian = 0;
  ms = 0;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return true;
  if (text.size() < 8) return false;
  julian = dateFromDtos(text.substr(0, 8));
  if (julian == 0) return false;
  std::string_view time = text.substr(8);
  int fields[4] = {0, 0, 0, 0};
  static const size_t widths[4] = {2, 2, 2, 3};
  size_t pos = 0;
  for (int i = 0; i < 4 && pos < time.size(); ++i) {
    if (pos + widths[i] > time.size()) return false;
    for (size_t k = 0; k < widths[i]; ++k) {
      if (!isDigit(time[pos + k])) return false;
      fields[i] = fields[i] * 10 + (time[pos + k] - '0');
    }
    pos += widths[i];
  }
  if (pos < time.size() || fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return false;
  ms = ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 1000 + fields[3];
  return true;
}

bool timestampFromText(std::string_view text, int32_t& julian, int32_t& ms) {
  julian = 0;
  ms = 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return true;
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
      if (!isDigit(text[i])) return false;
    }
    auto num = [&](size_t from, size_t count) {
      int v = 0;
      for (size_t i = from; i < from + count; ++i) v = v * 10 + (text[i] - '0');
      return v;
    };
    int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (y != 0 || m != 0 || d != 0) {
      julian = julianFromYmd(y, m, d);
      if (julian == 0) return false;
    }
    text.remove_prefix(10);
    if (text.empty()) return true;
    if (text[0] != ' ' && text[0] != 'T') return false;
    text.remove_prefix(1);
  }
  return parseTime(text, ms);
}

std::string timestampToString(int32_t julian, int32_t ms, bool packed) {
  if (ms < 0 || ms >= kMsPerDay) ms = 0;
  int y, m, d;
  ymdFromJulian(julian, y, m, d);
  char date[40];  // room for any int the compiler cannot rule out
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  if (!packed) return std::string(date) + ' ' + time;
  // Packed: the empty part of the two is left out, and so are zero seconds and milliseconds.
  std::string clock(time);
  if (ms % 1000 == 0) clock.resize(8);
  if (ms % 60000 == 0) clock.resize(5);
  if (m == 0) return clock;
  if (ms == 0) return date;
  return std::string(date) + ' ' + clock;
}

}  // namespace tarvel
