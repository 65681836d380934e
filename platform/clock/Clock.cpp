/*
 * Converts between local date-times and fractional days counted from 1899-12-30, and provides the
 * clock implementations. A file-level pointer selects an installed clock, falling back to a static
 * SystemClock. SystemClock fixes its day count from the wall clock once and advances it by
 * steady-clock milliseconds. ManualClock moves only through advanceMs and setWallNow.
 */
#include "platform/clock/Clock.h"

#include <chrono>

namespace qdx {

namespace {
Clock* installed = nullptr;

const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

double toDays(const QDateTime& localTime) {
    const QDateTime local = localTime.toLocalTime();
    const double wholeDays = double(kEpoch.daysTo(local.date()));
    return wholeDays + double(local.time().msecsSinceStartOfDay()) / kMsPerDay;
}

QDateTime fromDays(double days) {
    const qint64 ms = qRound64(days * kMsPerDay);
    // Floor division keeps the time of day within 0..86399999 ms for negative counts. Example:
    // -0.25 days is -21600000 ms, giving whole day -1 and 18:00 on 1899-12-29.
    const qint64 wholeDays = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const QDate date = kEpoch.addDays(wholeDays);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms - wholeDays * 86400000));
    return QDateTime(date, time, Qt::LocalTime);
}

Clock& Clock::instance() {
    // Constructed on the first call that reaches it, so its anchor is the wall time of that
    // moment.
    static SystemClock system;
    return installed ? *installed : system;
}

void Clock::setInstance(Clock* clock) {
    installed = clock;
}

SystemClock::SystemClock()
    : anchorDays_(toDays(QDateTime::currentDateTime())), anchorMs_(steadyMs()) {}

QDateTime SystemClock::wallNow() const {
    return QDateTime::currentDateTime();
}

std::int64_t SystemClock::monotonicMs() const {
    return steadyMs();
}

double SystemClock::nowDays() const {
    // Only steady-clock time is added, so a wall-clock step after the anchor leaves the day count
    // unaffected.
    return anchorDays_ + double(steadyMs() - anchorMs_) / kMsPerDay;
}

std::time_t SystemClock::timeSeconds() const {
    return std::time(nullptr);
}

ManualClock::ManualClock(const QDateTime& start) : wall_(start), days_(toDays(start)) {}

QDateTime ManualClock::wallNow() const {
    return wall_;
}

std::int64_t ManualClock::monotonicMs() const {
    return monotonicMs_;
}

double ManualClock::nowDays() const {
    return days_;
}

std::time_t ManualClock::timeSeconds() const {
    return std::time_t(wall_.toSecsSinceEpoch());
}

void ManualClock::advanceMs(std::int64_t ms) {
    monotonicMs_ += ms;
    wall_ = wall_.addMSecs(ms);
    // Days advance here only; setWallNow moves the wall time alone.
    days_ += double(ms) / kMsPerDay;
}

void ManualClock::setWallNow(const QDateTime& wall) {
    wall_ = wall;
}

} // namespace qdx
