#pragma once

#include <QWidget>

#include <gtest/gtest.h>

namespace zv {

// The dialog's control by its object name; a missing one fails the test.
template <typename T>
T* Child(QWidget* parent, const char* name)
{
    T* widget = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

} // namespace zv
