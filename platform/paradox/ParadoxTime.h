#pragma once
// Paradox dates and times, as the BDE counts them: a Date is a day number with 0001-01-01 as
// day 1, a Time the milliseconds since midnight, a Timestamp the milliseconds since the start of
// day 0 (so 0001-01-01 00:00 is 86,400,000). The system keeps days since 1899-12-30; the
// whole days are found with integer arithmetic, so an identifier built from a timestamp's
// milliseconds never passes through a double.

#include <QDate>

#include <cstdint>

namespace qdx::paradox {

inline constexpr std::int64_t kMsPerDay = 86'400'000;
// Day number of 1899-12-30, the system's day 0.
inline constexpr std::int64_t kDayNumberOf1899_12_30 = 693'594;

// A Timestamp field's value as written: whole milliseconds, kept out of any double.
struct TimestampMs {
    std::int64_t ms = 0;
};

// The calendar date and clock time of a timestamp, by integer arithmetic only (a local
// QDateTime would move a time that falls into a daylight-saving gap).
struct CivilTime {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

double daysFromTimestampMs(std::int64_t ms);
double daysFromDayNumber(std::int64_t dayNumber);
double daysFromTimeMs(std::int64_t msOfDay);
CivilTime civilTime(std::int64_t timestampMs);

std::int64_t dayNumberFromDate(const QDate& date);
std::int64_t timestampMsFrom(const QDate& date, int msOfDay);

} // namespace qdx::paradox
