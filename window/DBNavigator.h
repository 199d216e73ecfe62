#pragma once

#include "store/DataSource.h"

#include <QWidget>

#include <array>

class QToolButton;
class RepeatTimer;
class Table;

// The navigator bar: ten flat buttons that move, insert, delete, edit, post, cancel and refresh.
// Which of them are enabled is worked out in one place, updateButtons(), from the table's state
// and flags whenever the data source reports a change. The bar never takes the keyboard focus.
class DBNavigator : public QWidget, public DataLink
{
    Q_OBJECT
public:
    enum Button
    {
        First,
        Prior,
        Next,
        Last,
        Insert,
        Delete,
        Edit,
        Post,
        Cancel,
        Refresh,
        ButtonCount
    };

    static constexpr int RepeatDelayMs = 400;
    static constexpr int RepeatIntervalMs = 100;

    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    void setDataSource(DataSource* dataSource);

    QToolButton* button(Button which) const { return m_buttons[which]; }
    // The window's key for a button, as the operator reads it, for assistive software; "" for none.
    QString keyText(Button which) const { return m_keyTexts[which]; }
    void setKeyText(Button which, const QString& key);
    // Replaces the timer that repeats Prior and Next while held; the bar takes ownership.
    void setRepeatTimer(RepeatTimer* timer);

    void updateButtons();

    // Does what a click on the button does, through the same path; nothing while it is disabled.
    void press(Button which);

    void dataStateChanged() override { updateButtons(); }
    void dataRecordsChanged() override { updateButtons(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void run(Button which);
    void perform(Button which);
    // perform() with its errors shown: a failure stops the repeat; the buttons follow either way.
    void performGuarded(Button which);
    void startRepeat(Button which);
    void repeat();
    void stopRepeat();
    void layoutButtons();

    std::array<QToolButton*, ButtonCount> m_buttons{};
    std::array<QString, ButtonCount> m_keyTexts;
    RepeatTimer* m_repeatTimer = nullptr;
    Button m_repeating = ButtonCount;
};
