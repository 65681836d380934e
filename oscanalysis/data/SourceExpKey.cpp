#include "oscanalysis/data/SourceExpKey.h"

#include <QDate>

#include <cmath>
#include <cstdint>

namespace qdx::oscdata {

namespace {
constexpr qint64 kMsPerDay = 86'400'000;
constexpr std::uint32_t kKeyOffset = 464317440u;
} // namespace

qint32 SourceExpKey(double expDate_days) {
    // The stored days to the millisecond; the day and the time of day straight from them.
    const qint64 ms = std::llround(expDate_days * double(kMsPerDay));
    qint64 day = ms / kMsPerDay;
    qint64 msOfDay = ms % kMsPerDay;
    if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --day;
    }
    const QDate date = QDate(1899, 12, 30).addDays(day);
    const qint64 second = msOfDay / 1000;
    // Unsigned arithmetic wraps as the stored keys did; signed overflow would be undefined.
    std::uint32_t key = std::uint32_t(date.year()) * 12u + std::uint32_t(date.month());
    key = key * 31u + std::uint32_t(date.day());
    key = key * 24u + std::uint32_t(second / 3600);
    key = key * 60u + std::uint32_t(second / 60 % 60);
    key = key * 60u + std::uint32_t(second % 60);
    return static_cast<qint32>(key + kKeyOffset);
}

} // namespace qdx::oscdata
