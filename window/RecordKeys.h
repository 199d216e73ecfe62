#pragma once

#include "window/DBNavigator.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

// The record keys of the main window: each runs one navigator button, exactly as a click on it
// would, whatever control of the window has the focus. They are window shortcuts, so they act
// only while the window itself is active: never while a list is dropped down or a box or dialog
// is up. None of them is a key that a control of the window uses itself.
class RecordKeys : public QObject
{
    Q_OBJECT
public:
    struct Binding
    {
        DBNavigator::Button button;
        QList<QKeySequence> keys; // the first is the one to name
        bool repeats;             // acts again while held, as the key repeats
    };
    static const QList<Binding>& bindings();
    // The key of a navigator button as the operator reads it ("Ctrl+PgDown"), or "".
    static QString keyText(DBNavigator::Button button);

    // Shortcuts on window for the buttons of navigator.
    RecordKeys(QWidget& window, DBNavigator& navigator);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isRecordKey(const QKeyEvent& event);
};
