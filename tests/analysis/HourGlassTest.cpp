/*
 * Checks that THourGlass shows the wait cursor while in scope, also when nested, and on leaving
 * restores the override cursor that was set before it.
 */
#include "analysis/common/THourGlass.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

using qdx::analysiscommon::THourGlass;

namespace {

// With no override set, the arrow cursor is read, so a null override is never dereferenced.
Qt::CursorShape shownCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

} // namespace

TEST(THourGlass, ShowsTheWaitCursorForItsScopeAndRestoresTheOneBefore) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        THourGlass outer;
        EXPECT_EQ(shownCursor(), Qt::WaitCursor);
        {
            THourGlass inner;
            EXPECT_EQ(shownCursor(), Qt::WaitCursor);
        }
        EXPECT_EQ(shownCursor(), Qt::WaitCursor);
    }
    EXPECT_EQ(shownCursor(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    // Only the cross cursor pushed here should remain, so one restore must empty the override
    // stack.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
