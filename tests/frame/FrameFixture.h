#pragma once

#include "tests/app/AppFixture.h"
#include "tests/support/TestOperator.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QTest>

#include <memory>

// A main window on a demo database in a working folder of its own, shown and active; the test
// operator answers its boxes (the photo file dialog: Cancel) and records its endings.
struct FrameFixture
{
    WorkingFolder folder;
    TestOperator user;
    std::unique_ptr<TForm1> form;

    bool make(bool show = true)
    {
        if (!makeDemoDatabase(folder.database()))
            return false;
        form = std::make_unique<TForm1>();
        if (!show)
            return true;
        form->show();
        return QTest::qWaitForWindowActive(form.get());
    }
    ~FrameFixture() { form.reset(); }
};

inline QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
}
