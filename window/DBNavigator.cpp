/*
 * Turns ten tool buttons into operations on the linked table and keeps their enabled state in step
 * with it. Clicks and press() go through run, timer ticks through repeat, and both end in
 * performGuarded, which reports a failure and then recomputes the buttons. Holding Prior or Next
 * starts m_repeatTimer, while m_repeating remembers the held button, with ButtonCount standing for
 * none.
 */
#include "window/DBNavigator.h"

#include "prompt/ConfirmBox.h"
#include "prompt/ErrorDisplay.h"
#include "store/Table.h"
#include "window/RepeatTimer.h"

#include <QIcon>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int MinButtonWidth = 20;
constexpr int MinButtonHeight = 18;

// This table and the two below are indexed by the Button value, so their entries must stay in the
// order of that enum.
const char* const PictureNames[DBNavigator::ButtonCount] = {"first",  "prior", "next", "last",   "insert",
                                                            "delete", "edit",  "post", "cancel", "refresh"};
// What a screen reader names each button by.
const char16_t* const SpokenNames[DBNavigator::ButtonCount] = {
    u"Первая запись",   u"Предыдущая запись", u"Следующая запись",   u"Последняя запись",   u"Вставить запись",
    u"Удалить запись",  u"Изменить запись",   u"Сохранить изменения", u"Отменить изменения", u"Обновить данные"};
const char* const ButtonNames[DBNavigator::ButtonCount] = {"First",  "Prior", "Next", "Last",   "Insert",
                                                           "Delete", "Edit",  "Post", "Cancel", "Refresh"};

// Builds both looks from one base name: "first" gives first.png for the normal state and
// first-disabled.png for the disabled one.
QIcon navigatorIcon(const char* name)
{
    QIcon icon;
    const QString base = QStringLiteral(":/navigator/%1").arg(QLatin1String(name));
    icon.addFile(base + QStringLiteral(".png"), QSize(), QIcon::Normal);
    icon.addFile(base + QStringLiteral("-disabled.png"), QSize(), QIcon::Disabled);
    return icon;
}

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < ButtonCount; ++i) {
        const auto which = static_cast<Button>(i);
        auto* button = new QToolButton(this);
        m_buttons[i] = button; // before the name, whose notice makes the button's accessible interface
        button->setObjectName(QLatin1String(ButtonNames[i]));
        button->setAccessibleName(QString::fromUtf16(SpokenNames[i]));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(navigatorIcon(PictureNames[i]));
        button->setIconSize(QSize(16, 16));
        // Buttons start disabled and stay so until updateButtons finds an active table.
        button->setEnabled(false);
        // The bar stands on a panel's face, in the palette's button colour: each button fills
        // its place with it before drawing, so that a button's pressed or hover look repaints the
        // button alone, not every widget behind it.
        button->setBackgroundRole(QPalette::Button);
        button->setAutoFillBackground(true);
        connect(button, &QToolButton::clicked, this, [this, which] { run(which); });
        // Only Prior and Next repeat. Their pressed signal just starts the timer; a short click
        // moves once, through clicked, when the button is let go.
        if (which == Prior || which == Next) {
            connect(button, &QToolButton::pressed, this, [this, which] { startRepeat(which); });
            connect(button, &QToolButton::released, this, [this] { stopRepeat(); });
        }
    }
    setRepeatTimer(new SystemRepeatTimer);
    resize(560, 25);
}

DBNavigator::~DBNavigator() = default;

void DBNavigator::setKeyText(Button which, const QString& key)
{
    m_keyTexts[which] = key;
    m_buttons[which]->setAccessibleDescription(key); // read out with the name; the bar shows no hints
}

void DBNavigator::setDataSource(DataSource* dataSource)
{
    // The buttons are recomputed only when the base call returns true.
    if (DataLink::setDataSource(dataSource))
        updateButtons();
}

// Takes ownership of the timer and deletes the one before it, which also drops the old connection.
// The argument must not be null, nor the timer already in use.
void DBNavigator::setRepeatTimer(RepeatTimer* timer)
{
    delete m_repeatTimer;
    m_repeatTimer = timer;
    m_repeatTimer->setParent(this);
    connect(m_repeatTimer, &RepeatTimer::timeout, this, &DBNavigator::repeat);
}

void DBNavigator::updateButtons()
{
    Table* t = table();
    // Starts out all false, so without a table, or with an inactive one, every button ends up
    // disabled.
    std::array<bool, ButtonCount> enabled{};
    if (t && t->isActive()) {
        const bool bof = t->bof();
        const bool eof = t->eof();
        const bool canModify = t->canModify();
        const bool editing = t->isEditing();
        enabled[First] = enabled[Prior] = !bof;
        enabled[Next] = enabled[Last] = !eof;
        enabled[Insert] = canModify;
        // bof and eof both set are taken to mean that there is no record to delete.
        enabled[Delete] = canModify && !(bof && eof);
        enabled[Edit] = canModify && !editing;
        enabled[Post] = enabled[Cancel] = canModify && editing;
        enabled[Refresh] = canModify;
    }
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setEnabled(enabled[i]);
}

// Errors from the table pass straight out of here; performGuarded is the caller that catches them.
void DBNavigator::perform(Button which)
{
    Table* t = table();
    if (!t)
        return;
    switch (which) {
    case First:
        t->first();
        break;
    case Prior:
        t->prior();
        break;
    case Next:
        t->next();
        break;
    case Last:
        t->last();
        break;
    case Insert:
        t->insert();
        break;
    case Delete:
        if (ConfirmBox::ask(QStringLiteral("Delete record?")))
            t->deleteRecord();
        break;
    case Edit:
        t->edit();
        break;
    case Post:
        t->post();
        break;
    case Cancel:
        t->cancel();
        break;
    case Refresh:
        t->refresh();
        break;
    case ButtonCount:
        break;
    }
}

// A click on the button that is repeating ends the repeat before it acts, so the timer does not go
// on moving after it.
void DBNavigator::run(Button which)
{
    if (which == m_repeating)
        stopRepeat();
    performGuarded(which);
}

void DBNavigator::performGuarded(Button which)
{
    // Cleared only when perform returns normally. Since guarded keeps the exception to itself, a
    // flag still set is the sign that the operation failed.
    bool failed = true;
    guarded([&] {
        perform(which);
        failed = false;
    });
    // Ends the repeat on failure; otherwise a held button would run into the same error at each
    // tick.
    if (failed)
        stopRepeat();
    // A prior or next that finds no further record changes the flags without moving.
    updateButtons();
}

void DBNavigator::press(Button which)
{
    // The range test comes first because ButtonCount is a valid enum value but no index into
    // m_buttons. A disabled button ignores the call, as it would a mouse click.
    if (which < ButtonCount && m_buttons[which]->isEnabled())
        run(which);
}

void DBNavigator::startRepeat(Button which)
{
    // The first tick waits for RepeatDelayMs; repeat then goes over to RepeatIntervalMs.
    m_repeating = which;
    m_repeatTimer->start(RepeatDelayMs);
}

void DBNavigator::repeat()
{
    // A tick that arrives after the repeat has ended does nothing.
    if (m_repeating == ButtonCount)
        return;
    const Button which = m_repeating;
    // Restarted before the move, so that a failure in performGuarded can still stop it; restarting
    // afterwards would set the repeat going again. It also keeps ticking while the mouse is off
    // the button, which is what lets the movement resume.
    m_repeatTimer->start(RepeatIntervalMs);
    // Moves only while the button is held down under the mouse; moving back over it resumes.
    if (!m_buttons[which]->isDown())
        return;
    performGuarded(which);
}

void DBNavigator::stopRepeat()
{
    // Both steps belong together: the marker makes a late tick harmless, and the stop prevents
    // further ones.
    m_repeating = ButtonCount;
    m_repeatTimer->stop();
}

void DBNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

// Shares the width equally and centres what the division leaves over: 565 pixels give ten buttons
// of 56 and a left margin of 5 / 2 = 2. At 150 pixels the minimum of 20 applies, the row needs
// 200, the margin is held at 0 and the last buttons run past the right edge.
void DBNavigator::layoutButtons()
{
    const int buttonWidth = std::max(MinButtonWidth, width() / ButtonCount);
    const int buttonHeight = std::max(MinButtonHeight, height());
    const int left = std::max(0, (width() - buttonWidth * ButtonCount) / 2);
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setGeometry(left + i * buttonWidth, 0, buttonWidth, buttonHeight);
}
