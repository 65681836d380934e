#pragma once
// A form's control by its object name, for tests that click and read the windows.

#include <QWidget>
#include <gtest/gtest.h>

namespace qdx::test {

template <typename T> T* child(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace qdx::test
