#pragma once
// The one clock of a program. "Now in days" (days since 1899-12-30, local time) is anchored to
// the wall clock once and then advances with the monotonic clock, so a daylight-saving change or
// a clock step never stops recording or bends a ramp. Dates that name things (experiment ids,
// image names) use the wall clock. Tests install a ManualClock.

#include <QDateTime>

#include <cstdint>
#include <ctime>

namespace qdx {

// Seconds of recorded rows: days x this factor, as the system has always computed them.
inline constexpr double kRecordSecondsPerDay = 86399.80646443352;

class Clock {
public:
    virtual ~Clock() = default;

    // Local wall-clock time now.
    virtual QDateTime wallNow() const = 0;
    // Milliseconds of a clock that never steps; its origin is arbitrary.
    virtual std::int64_t monotonicMs() const = 0;
    // Days since 1899-12-30, local time, advancing monotonically from the anchor.
    virtual double nowDays() const = 0;
    // Whole seconds as the C library's time() gives them, for waits.
    virtual std::time_t timeSeconds() const = 0;

    // The program's clock: the system clock unless a test installed another.
    static Clock& instance();
    // Installs a clock (not owned); nullptr restores the system clock.
    static void setInstance(Clock* clock);
};

class SystemClock : public Clock {
public:
    SystemClock();
    QDateTime wallNow() const override;
    std::int64_t monotonicMs() const override;
    double nowDays() const override;
    std::time_t timeSeconds() const override;

private:
    double anchorDays_;
    std::int64_t anchorMs_;
};

// A clock that moves only when told to; wall time, days and monotonic time move together.
class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime& start);
    QDateTime wallNow() const override;
    std::int64_t monotonicMs() const override;
    double nowDays() const override;
    std::time_t timeSeconds() const override;

    void advanceMs(std::int64_t ms);
    void setWallNow(const QDateTime& wall); // a wall-clock step; monotonic time stays

private:
    QDateTime wall_;
    std::int64_t monotonicMs_ = 0;
    double days_;
};

// Days since 1899-12-30 of a local date-time, and back.
double toDays(const QDateTime& localTime);
QDateTime fromDays(double days);

} // namespace qdx
