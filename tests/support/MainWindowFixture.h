#pragma once

#include "tests/support/TestOperator.h"
#include "tests/support/WorkingFolder.h"
#include "window/Unit1.h"

#include <QString>
#include <QTest>

#include <memory>

// The program's main window on a folder: the folder is the current directory while this lives,
// so the window opens the "Access.mdb" there as the program started without an argument does.
// The window goes before the folder. Its boxes and dialogs are the real ones: a test that drives
// a real dialog uses this, every other test MainWindowFixture below.
class WindowOnFolder
{
    WorkingFolder m_folder; // first made, last gone

public:
    // How far open() goes: the window made and shown until the system reports it active, or
    // until it is exposed (a box at start may keep it from becoming active), or shown without
    // waiting, or made and not shown.
    enum class Show { Active, Exposed, Shown, Hidden };

    WindowOnFolder() = default; // a temporary folder of its own
    explicit WindowOnFolder(const QString& folder) : m_folder(folder) {}
    ~WindowOnFolder() { close(); }
    WindowOnFolder(const WindowOnFolder&) = delete;
    WindowOnFolder& operator=(const WindowOnFolder&) = delete;

    QString folder() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }
    QString database() const { return m_folder.database(); }

    // Makes the window (on the folder's Access.mdb, or on connectionString when given) and shows
    // it; false when it did not become active (or exposed) in time.
    bool open(Show show = Show::Active, const QString& connectionString = QString())
    {
        form = connectionString.isEmpty() ? std::make_unique<TForm1>()
                                          : std::make_unique<TForm1>(connectionString);
        if (show == Show::Hidden)
            return true;
        form->show();
        if (show == Show::Shown)
            return true;
        if (show == Show::Exposed)
            return QTest::qWaitForWindowExposed(form.get());
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    void close() { form.reset(); }

    std::unique_ptr<TForm1> form;
};

// The same with the test operator answering the window's boxes and dialogs (file dialogs: Cancel
// unless told) and recording them:
//     MainWindowFixture w;                        // a temporary folder of its own
//     TestDatabase::create(w.folder(), rows);     // or TestDatabase::createDemo(w.database()), ...
//     QVERIFY(w.open());                          // shown and active
//     QTest::mouseClick(w.form->Button2, Qt::LeftButton);
//     QCOMPARE(w.user.texts(), QStringList{...});
// The operator lives from the fixture's start until the window is gone.
class MainWindowFixture : public WindowOnFolder
{
public:
    using WindowOnFolder::WindowOnFolder;
    ~MainWindowFixture() { close(); }

    TestOperator user;
};
