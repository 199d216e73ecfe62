#pragma once

#include <QObject>

class QAbstractButton;

// A mouse click acts on a button only when the button actually took the focus on the press: a
// field that refuses its text on leaving keeps the focus, and then the click does nothing
// (Exit does not end the program while such a field holds the focus).
class ClickNeedsFocus : public QObject
{
    Q_OBJECT
public:
    explicit ClickNeedsFocus(QObject* parent = nullptr);

    void watch(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
