// Dates, times and timestamps: the calendar, SET DATE / SET EPOCH, the library functions and
// their argument errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/date.h"
#include "runtime/runtime.h"
#include "support.h"

using namespace tarvel;
using namespace testsupport;

namespace {

Value D(int y, int m, int d) { return Value::date(julianFromYmd(y, m, d)); }
std::string dtos(const Value& v) { return v.isDateTime() ? dateToDtos(v.julian()) : "<not a date>"; }

// "genCode BASE/subCode [operation] args=n" of the error a call raises, or "no error".
std::string errorOf(const char* name, std::vector<Value> args) {
  Value error;
  if (!catchErrors([&] { callFunction(name, args); }, &error)) return "no error";
  ErrorView e = ErrorView::of(error);
  int count = e.args.isArray() ? static_cast<int>(e.args.asArray()->size()) : -1;
  return std::to_string(e.genCode) + " " + e.subSystem + "/" + std::to_string(e.subCode) + " [" + e.operation +
         "] args=" + std::to_string(count);
}

}  // namespace

TEST(Calendar, JulianDayNumbersAreTheAstronomicalOnes) {
  struct Case {
    int y, m, d;
    int32_t julian;
  } cases[] = {
      {2000, 1, 1, 2451545}, {1980, 12, 20, 2444594}, {100, 1, 1, 1757585},
      {1, 1, 1, 1721426},    {9999, 12, 31, 5373484}, {1582, 10, 15, 2299161},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(julianFromYmd(c.y, c.m, c.d), c.julian) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    ymdFromJulian(c.julian, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(Calendar, EveryDayFromYear1500To2500RoundTripsAndFollowsTheDayBefore) {
  int32_t previous = julianFromYmd(1499, 12, 31);
  for (int y = 1500; y <= 2500; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= daysInMonth(y, m); ++d) {
        int32_t j = julianFromYmd(y, m, d);
        ASSERT_EQ(j, previous + 1) << y << "-" << m << "-" << d;
        int yy, mm, dd;
        ymdFromJulian(j, yy, mm, dd);
        ASSERT_TRUE(yy == y && mm == m && dd == d) << y << "-" << m << "-" << d;
        previous = j;
      }
    }
  }
}

TEST(Calendar, ImpossibleDaysHaveNoNumberAndDaysBeforeYearZeroReadAsEmpty) {
  EXPECT_EQ(julianFromYmd(2000, 2, 30), 0);
  EXPECT_EQ(julianFromYmd(1900, 2, 29), 0);  // century years are leap only every 400 years
  EXPECT_NE(julianFromYmd(2000, 2, 29), 0);
  EXPECT_EQ(julianFromYmd(0, 1, 1), 0);
  EXPECT_EQ(julianFromYmd(10000, 1, 1), 0);
  EXPECT_EQ(julianFromYmd(1999, 13, 1), 0);
  EXPECT_EQ(julianFromYmd(1999, 0, 1), 0);
  EXPECT_EQ(julianFromYmd(1999, 1, 0), 0);
  for (int32_t j : {0, -5, 1721059}) {
    int y, m, d;
    ymdFromJulian(j, y, m, d);
    EXPECT_EQ(y + m + d, 0) << j;
    EXPECT_EQ(dateToDtos(j), "        ") << j;
    EXPECT_EQ(dayOfWeek(j), 0) << j;
  }
}

// Arithmetic can step past the years a date is made for: such a day keeps its calendar date, and
// the eight-character forms show the last four digits of its year.
TEST(Calendar, DaysPastTheMadeYearsKeepTheirCalendarDate) {
  struct Case {
    int32_t julian;
    int y, m, d;
    const char* dtos;
  } cases[] = {
      {5373485, 10000, 1, 1, "00000101"},    // the day after 9999-12-31
      {1721425, 0, 12, 31, "00001231"},      // the day before 0001-01-01
      {1721060, 0, 1, 1, "00000101"},
      {2000000000, 5471101, 11, 30, "11011130"},
  };
  for (const Case& c : cases) {
    int y, m, d;
    ymdFromJulian(c.julian, y, m, d);
    EXPECT_EQ(y, c.y) << c.julian;
    EXPECT_EQ(m, c.m) << c.julian;
    EXPECT_EQ(d, c.d) << c.julian;
    EXPECT_EQ(dateToDtos(c.julian), c.dtos) << c.julian;
    EXPECT_NE(dayOfWeek(c.julian), 0) << c.julian;
  }
}

TEST(Dates, SToDReadsEachByteAsItsDistanceFromZero) {
  struct Case {
    const char* in;
    const char* dtos;
  } cases[] = {
      {"20240305", "20240305"}, {"00010101", "00010101"}, {"99991231", "99991231"},
      {"20240230", "        "}, {"2024030", "        "},  {"", "        "},
      {"        ", "        "}, {"2024 305", "        "}, {"20 40305", "18440305"},  // '2','0',' '=-16,'4'
      {"2024030\x01", "        "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dtos(call("HB_STOD", {S(c.in)})), c.dtos) << '"' << c.in << '"';
    EXPECT_EQ(dtos(call("STOD", {S(c.in)})), c.dtos) << '"' << c.in << '"';
  }
  EXPECT_EQ(dtos(call("HB_STOD")), "        ");
  EXPECT_EQ(dtos(call("HB_STOD", {N(20240305)})), "        ");
}

TEST(Dates, DToCFollowsTheSetDateFormat) {
  struct Case {
    const char* format;
    const char* shown;
    const char* empty;
  } cases[] = {
      {"mm/dd/yy", "03/05/24", "  /  /  "},       {"yy.mm.dd", "24.03.05", "  .  .  "},
      {"dd/mm/yyyy", "05/03/2024", "  /  /    "}, {"dd.mm.yy", "05.03.24", "  .  .  "},
      {"yyyy/mm/dd", "2024/03/05", "    /  /  "}, {"mm-dd-yy", "03-05-24", "  -  -  "},
      {"YYYYMMDD", "20240305", "        "},       {"d.m.yy", "5.3.24", " . .  "},
  };
  for (const Case& c : cases) {
    SettingGuard format(_SET_DATEFORMAT, S(c.format));
    EXPECT_EQ(text(call("DTOC", {D(2024, 3, 5)})), c.shown) << c.format;
    EXPECT_EQ(text(call("DTOC", {Value::date(0)})), c.empty) << c.format;
    EXPECT_EQ(text(call("DTOC", {Value::timestamp(julianFromYmd(2024, 3, 5), 3600000)})), c.shown) << c.format;
  }
  EXPECT_EQ(text(call("HB_DTOC", {D(2024, 3, 5), S("yyyy-mm-dd")})), "2024-03-05");
}

TEST(Dates, CToDReadsTheSetDateFormatAndPlacesTwoDigitYearsByTheEpoch) {
  struct Case {
    const char* format;
    int epoch;
    const char* in;
    const char* dtos;
  } cases[] = {
      {"mm/dd/yy", 1900, "03/05/24", "19240305"},
      {"mm/dd/yy", 1950, "03/05/24", "20240305"},
      {"mm/dd/yy", 1950, "03/05/50", "19500305"},
      {"mm/dd/yy", 1900, "3/5/2024", "20240305"},  // a four-digit year is taken as written
      {"mm/dd/yy", 1900, " 3/ 5/99", "19990305"},
      {"dd.mm.yyyy", 1900, "05.03.2024", "20240305"},
      {"yy.mm.dd", 1900, "99.12.31", "19991231"},
      {"yyyymmdd", 1900, "20240305", "20240305"},  // fields without separators split by width
      {"mm/dd/yy", 1900, "02/30/24", "        "},
      {"mm/dd/yy", 1900, "13/01/24", "        "},
      {"mm/dd/yy", 1900, "03/05", "        "},
      {"mm/dd/yy", 1900, "  /  /  ", "        "},
      {"mm/dd/yy", 1900, "", "        "},
      {"mm/dd/yy", 1900, "hello", "        "},
  };
  for (const Case& c : cases) {
    SettingGuard format(_SET_DATEFORMAT, S(c.format));
    SettingGuard epoch(_SET_EPOCH, N(c.epoch));
    EXPECT_EQ(dtos(call("CTOD", {S(c.in)})), c.dtos) << c.format << " " << c.epoch << " \"" << c.in << '"';
  }
  EXPECT_EQ(dtos(call("HB_CTOD", {S("2024-03-05"), S("yyyy-mm-dd")})), "20240305");
}

TEST(Dates, WhatDToCPrintsCToDReadsBack) {
  for (const char* format : {"mm/dd/yy", "dd/mm/yyyy", "yyyy.mm.dd", "dd-mm-yy", "yyyymmdd"}) {
    SettingGuard f(_SET_DATEFORMAT, S(format));
    SettingGuard epoch(_SET_EPOCH, N(1950));
    for (int32_t j = julianFromYmd(1950, 1, 1); j < julianFromYmd(2049, 12, 31); j += 37) {
      ASSERT_EQ(dateFromString(dateToString(j)), j) << format << " " << dateToDtos(j);
    }
  }
}

TEST(Dates, PartsNamesAndDayOfWeek) {
  Value d = D(2024, 3, 5);  // a Tuesday
  EXPECT_EQ(call("YEAR", {d}).asInteger(), 2024);
  EXPECT_EQ(call("MONTH", {d}).asInteger(), 3);
  EXPECT_EQ(call("DAY", {d}).asInteger(), 5);
  EXPECT_EQ(call("DOW", {d}).asInteger(), 3);
  EXPECT_EQ(text(call("CDOW", {d})), "Tuesday");
  EXPECT_EQ(text(call("CMONTH", {d})), "March");
  // Widths as Str() shows them.
  EXPECT_EQ(call("YEAR", {d}).width(), 5);
  EXPECT_EQ(call("MONTH", {d}).width(), 3);
  EXPECT_EQ(call("DAY", {d}).width(), 3);
  EXPECT_EQ(call("DOW", {d}).width(), 3);
  // Timestamps answer for their day.
  Value t = Value::timestamp(julianFromYmd(2024, 3, 10), 5000);
  EXPECT_EQ(call("DOW", {t}).asInteger(), 1);
  EXPECT_EQ(text(call("CDOW", {t})), "Sunday");
  // The empty date has no parts and no names.
  Value empty = Value::date(0);
  for (const char* fn : {"YEAR", "MONTH", "DAY", "DOW"}) EXPECT_EQ(call(fn, {empty}).asInteger(), 0) << fn;
  EXPECT_EQ(text(call("CDOW", {empty})), "");
  EXPECT_EQ(text(call("CMONTH", {empty})), "");
  // A week from Sunday to Saturday.
  const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) {
    Value day = D(2024, 3, 3 + i);
    EXPECT_EQ(call("DOW", {day}).asInteger(), i + 1);
    EXPECT_EQ(text(call("CDOW", {day})), names[i]);
  }
  EXPECT_EQ(text(call("HB_CDAY", {N(7)})), "Saturday");
  EXPECT_EQ(text(call("HB_CDAY", {N(8)})), "");
}

TEST(Dates, HbDateBuildsADayOrTheEmptyDate) {
  EXPECT_EQ(dtos(call("HB_DATE", {N(2024), N(2), N(29)})), "20240229");
  EXPECT_EQ(dtos(call("HB_DATE", {N(2023), N(2), N(29)})), "        ");
  EXPECT_EQ(dtos(call("HB_DATE", {N(2023), N(2)})), "        ");
  EXPECT_EQ(dtos(call("HB_DATE", {N(2023), S("2"), N(1)})), "        ");
  // Without arguments: today, the same day Date() answers (unless midnight falls between).
  Value a = call("HB_DATE"), b = call("DATE"), c = call("HB_DATE");
  ASSERT_TRUE(b.isDate());
  EXPECT_NE(b.julian(), 0);
  EXPECT_TRUE(b.julian() == a.julian() || b.julian() == c.julian());
}

TEST(Dates, ArgumentErrorsCarryTheReferenceCodes) {
  struct Case {
    const char* fn;
    Value arg;
    const char* error;
  } cases[] = {
      {"YEAR", N(1), "1 BASE/1112 [YEAR] args=1"},     {"MONTH", S("x"), "1 BASE/1113 [MONTH] args=1"},
      {"DAY", Value(), "1 BASE/1114 [DAY] args=1"},     {"DOW", N(1), "1 BASE/1115 [DOW] args=1"},
      {"CMONTH", N(1), "1 BASE/1116 [CMONTH] args=1"}, {"CDOW", Value(), "1 BASE/1117 [CDOW] args=1"},
      {"DTOC", S(""), "1 BASE/1118 [DTOC] args=1"},     {"CTOD", N(1), "1 BASE/1119 [CTOD] args=1"},
      {"DTOS", Value(), "1 BASE/1120 [DTOS] args=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.fn, {c.arg}), c.error) << c.fn;
  // The error block's answer is the function's result.
  Value previous = setErrorBlock(nativeBlock([](Args&) { return Value::string("subst"); }, 1));
  EXPECT_EQ(text(call("YEAR", {S("x")})), "subst");
  setErrorBlock(previous);
}

TEST(Clock, AmPmTurnsTheHourOfA24HourText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"00:05:00", "12:05:00 am"}, {" 9:30", " 9:30 am"},     {"11:59:59", "11:59:59 am"},
      {"12:00:00", "12:00:00 pm"}, {"13:15:00", " 1:15:00 pm"}, {"23:00", "11:00 pm"},
      {"24:00:00", "12:00:00 am"}, {"", "12 am"},               {"xy:10", "12:10 am"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(call("AMPM", {S(c.in)})), c.out) << '"' << c.in << '"';
}

TEST(Clock, SecondsAndClockTexts) {
  EXPECT_EQ(call("SECS", {S("01:02:03")}).asInteger(), 3723);
  EXPECT_EQ(call("SECS", {S("23:59:59")}).asInteger(), 86399);
  EXPECT_DOUBLE_EQ(call("SECS", {S("00:00:01.50")}).asDouble(), 1.5);
  EXPECT_EQ(text(call("TSTRING", {N(3723)})), "01:02:03");
  EXPECT_EQ(text(call("TSTRING", {N(86400 + 61)})), "00:01:01");  // the clock wraps at midnight
  EXPECT_EQ(text(call("TSTRING", {Value::number(59.9, 1)})), "00:00:59");
  EXPECT_EQ(text(call("ELAPTIME", {S("08:00:00"), S("17:30:15")})), "09:30:15");
  EXPECT_EQ(text(call("ELAPTIME", {S("22:00:00"), S("01:00:00")})), "03:00:00");  // over midnight
  EXPECT_EQ(call("DAYS", {N(86399)}).asInteger(), 0);
  EXPECT_EQ(call("DAYS", {N(3 * 86400 + 5)}).asInteger(), 3);
  // Absurd inputs stay finite numbers instead of overflowing a conversion.
  EXPECT_EQ(call("DAYS", {Value::number(1e300, 0)}).asInteger(), 0);
  std::string nines(500, '9');
  EXPECT_GT(call("SECS", {Value::string(nines)}).asDouble(), 0);
  EXPECT_EQ(text(call("ELAPTIME", {Value::string(nines), S("00:00:00")})).size(), 8u);
}

TEST(Clock, TimeAndSecondsDescribeTheSameClock) {
  Value before = call("SECONDS");
  std::string t = text(call("TIME"));
  Value after = call("SECONDS");
  ASSERT_EQ(t.size(), 8u);
  EXPECT_TRUE(t[2] == ':' && t[5] == ':') << t;
  double fromText = clockToSeconds(t);
  // Time() truncates to the second; a midnight in between would wrap both.
  bool ordered = before.asDouble() <= after.asDouble();
  if (ordered) {
    EXPECT_GE(fromText, std::floor(before.asDouble()));
    EXPECT_LE(fromText, after.asDouble());
  }
  EXPECT_EQ(before.decimals(), 2);
}

TEST(Timestamps, BuildPrintAndReadBack) {
  Value t = call("HB_DATETIME", {N(2024), N(3), N(5), N(14), N(7), N(9), N(45)});
  ASSERT_TRUE(t.isTimestamp());
  EXPECT_EQ(text(call("HB_TTOS", {t})), "20240305140709045");
  EXPECT_EQ(text(call("HB_TSTOSTR", {t})), "2024-03-05 14:07:09.045");
  EXPECT_EQ(call("HB_HOUR", {t}).asInteger(), 14);
  EXPECT_EQ(call("HB_MINUTE", {t}).asInteger(), 7);
  EXPECT_DOUBLE_EQ(call("HB_SEC", {t}).asDouble(), 9.045);
  EXPECT_EQ(dtos(call("HB_TTOD", {t})), "20240305");

  Value back = call("HB_STOT", {S("20240305140709045")});
  EXPECT_TRUE(back.isTimestamp() && back.julian() == t.julian() && back.milliseconds() == t.milliseconds());
  Value fromText = call("HB_STRTOTS", {S("2024-03-05 14:07:09.045")});
  EXPECT_TRUE(fromText.julian() == t.julian() && fromText.milliseconds() == t.milliseconds());

  Value shorter = call("HB_STOT", {S("202403051407")});
  EXPECT_EQ(shorter.milliseconds(), (14 * 60 + 7) * 60000);
  for (const char* bad : {"20240305146", "20241305", "2024030525", "20240305x"}) {
    Value v = call("HB_STOT", {S(bad)});
    EXPECT_TRUE(v.julian() == 0 && v.milliseconds() == 0) << bad;
  }
  Value invalid = call("HB_DATETIME", {N(2024), N(2), N(30), N(1), N(0), N(0)});
  EXPECT_TRUE(invalid.julian() == 0 && invalid.milliseconds() == 0);
  Value badHour = call("HB_DATETIME", {N(2024), N(2), N(3), N(24), N(0), N(0)});
  EXPECT_TRUE(badHour.julian() == 0 && badHour.milliseconds() == 0);
}

TEST(Timestamps, PackedTextLeavesOutTheEmptyParts) {
  int32_t day = julianFromYmd(2024, 3, 5);
  struct Case {
    int32_t julian, ms;
    const char* packed;
  } cases[] = {
      {day, 0, "2024-03-05"},
      {day, 14 * 3600000 + 7 * 60000, "2024-03-05 14:07"},
      {day, 14 * 3600000 + 7 * 60000 + 9000, "2024-03-05 14:07:09"},
      {day, 14 * 3600000 + 45, "2024-03-05 14:00:00.045"},
      {0, 9000, "00:00:09"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timestampToString(c.julian, c.ms, true), c.packed);
    int32_t j, ms;
    ASSERT_TRUE(timestampFromText(c.packed, j, ms)) << c.packed;
    EXPECT_TRUE(j == c.julian && ms == c.ms) << c.packed;
  }
  EXPECT_EQ(timestampToString(0, 0, false), "0000-00-00 00:00:00.000");
}

TEST(Timestamps, TextUnderDateAndTimeFormats) {
  SettingGuard df(_SET_DATEFORMAT, S("dd.mm.yyyy"));
  SettingGuard tf(_SET_TIMEFORMAT, S("hh:mm:ss"));
  Value t = Value::timestamp(julianFromYmd(2024, 3, 5), (21 * 60 + 4) * 60000 + 5500);
  EXPECT_EQ(text(call("HB_TTOC", {t})), "05.03.2024 21:04:05");
  EXPECT_EQ(text(call("HB_TTOC", {t, S("yyyy-mm-dd"), S("hh:mm pp")})), "2024-03-05 09:04 PM");
  EXPECT_EQ(text(call("HB_TTOC", {t, Value(), S("hh:mm:ss.ff")})), "05.03.2024 21:04:05.50");

  Value read = call("HB_CTOT", {S("05.03.2024 21:04:05.5")});
  EXPECT_TRUE(read.julian() == t.julian() && read.milliseconds() == t.milliseconds());
  Value pm = call("HB_CTOT", {S("05.03.2024 9:04 pm")});
  EXPECT_EQ(pm.milliseconds(), (21 * 60 + 4) * 60000);
  Value dateOnly = call("HB_CTOT", {S("05.03.2024")});
  EXPECT_TRUE(dateOnly.julian() == t.julian() && dateOnly.milliseconds() == 0);
  Value bad = call("HB_CTOT", {S("05.03.2024 25:00")});
  EXPECT_TRUE(bad.julian() == 0 && bad.milliseconds() == 0);

  Value joined = call("HB_DTOT", {D(2024, 3, 5), S("10:30")});
  EXPECT_EQ(joined.milliseconds(), 630 * 60000);
  joined = call("HB_DTOT", {D(2024, 3, 5), Value::number(90.25, 2)});
  EXPECT_EQ(joined.milliseconds(), 90250);
}

TEST(Timestamps, NumberOfDaysRoundTrips) {
  Value t = Value::timestamp(julianFromYmd(2024, 3, 5), 43200000);
  Value n = call("HB_TTON", {t});
  EXPECT_DOUBLE_EQ(n.asDouble(), julianFromYmd(2024, 3, 5) + 0.5);
  Value back = call("HB_NTOT", {n});
  EXPECT_TRUE(back.julian() == t.julian() && back.milliseconds() == t.milliseconds());
}
