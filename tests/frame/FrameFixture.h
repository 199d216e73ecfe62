#pragma once

#include "prompt/ProgramEnd.h"
#include "tests/app/AppFixture.h"
#include "window/PhotoLoader.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QTest>

#include <memory>

// A main window on a demo database in a working folder of its own, shown and active, with the
// program's ending replaced by a recorder and the photo file dialog answered.
struct FrameFixture
{
    WorkingFolder folder;
    ErrorCapture errors;
    QList<int> endings; // exit codes asked for
    std::unique_ptr<TForm1> form;

    bool make(bool show = true)
    {
        if (!makeDatabase(folder.database()))
            return false;
        ProgramEnd::setFunction([this](int code) { endings.append(code); });
        // "Загрузить фото" opens the photo file dialog: answered as cancelled.
        PhotoLoader::setDialogHook([](QFileDialog&) { return std::optional<QString>(); });
        form = std::make_unique<TForm1>();
        if (!show)
            return true;
        form->show();
        return QTest::qWaitForWindowActive(form.get());
    }
    ~FrameFixture()
    {
        form.reset();
        ProgramEnd::setFunction(nullptr);
        PhotoLoader::setDialogHook(nullptr);
    }
};

inline QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("<none>");
}
