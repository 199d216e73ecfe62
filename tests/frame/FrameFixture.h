#pragma once

#include "tests/app/AppFixture.h"
#include "tests/support/MainWindowFixture.h"

#include <QApplication>

// A main window on a demo database in a working folder of its own, shown and active; the test
// operator answers its boxes (the photo file dialog: Cancel) and records its endings.
struct FrameFixture : MainWindowFixture
{
    bool make(bool show = true)
    {
        return TestDatabase::createDemo(database()) && open(show ? Show::Active : Show::Hidden);
    }
};

inline QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
}
