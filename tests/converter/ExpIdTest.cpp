// An old experiment's identifier comes from its TimeStamp's stored milliseconds by integer
// arithmetic, counting days as the BDE does (day 1 = 0001-01-01).

#include "converter/data/ExpId.h"
#include "platform/paradox/ParadoxTime.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace qdx::convdata;

namespace {

TEST(ExpId, TheEpochIsDayOneOfTheYearOne) {
    // 0001-01-01 00:00:00.000 is day 1: 86,400,000 ms.
    EXPECT_EQ(timeStampIdFromMs(86'400'000), "00010101000000000");
    // 1899-12-30 is day 693,594 of that count, the system's day 0.
    EXPECT_EQ(timeStampIdFromMs(693'594LL * 86'400'000 + 1), "18991230000000001");
    EXPECT_EQ(qdx::paradox::daysFromTimestampMs(693'594LL * 86'400'000), 0.0);
}

TEST(ExpId, AMillisecondStampKeepsEveryDigit) {
    // 2004-03-05 06:07:08.009: through a day count in a double this can come out as ...008.
    constexpr std::int64_t ms = 63214150028009;
    EXPECT_EQ(timeStampIdFromMs(ms), "20040305060708009");
    EXPECT_EQ(expIdFromMs(ms), 20040305060708009);
    EXPECT_NEAR(qdx::paradox::daysFromTimestampMs(ms), 38051.254953807875, 1e-8);
    for (std::int64_t n = 0; n < 1000; ++n)
        EXPECT_EQ(expIdFromMs(ms - 9 + n) % 1000, n) << n;
}

} // namespace
