/*
 * Gives Qt's accessibility layer custom interfaces for the window's controls. install() registers
 * windowControls() as a factory; Qt passes it an object with a class name from the object's
 * meta-object chain, and it returns a matching adapter or null to let Qt look further. Tool
 * buttons take one more step, through navigatorButton(), which ties a button to its place in the
 * navigator. The adapters keep no copy of a control's content: they read the widget at each query,
 * so answers follow its current state.
 */
#include "window/WindowAccessibility.h"

#include "window/DBEdit.h"
#include "window/DBImage.h"
#include "window/DBNavigator.h"
#include "window/Panel.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QToolButton>

#include <algorithm>

namespace {

class PanelAccessible : public QAccessibleWidget
{
public:
    explicit PanelAccessible(Panel* panel) : QAccessibleWidget(panel) {}

    // Worked out at each query, so a panel that gains or loses child widgets changes role with
    // them. The clock test comes first and wins whether or not the panel holds controls.
    QAccessible::Role role() const override
    {
        const auto* panel = static_cast<const Panel*>(widget());
        if (panel->isClock())
            return QAccessible::Clock;
        // Direct children are enough to decide: a nested widget always has a direct child above
        // it.
        const bool holdsControls = !panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
        return holdsControls ? QAccessible::Pane : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* panel = static_cast<const Panel*>(widget());
        // The caption stands in only while no accessible name is set; an explicit name goes
        // through the base class and must not be hidden by the caption.
        if ((t == QAccessible::Name || t == QAccessible::Value) && panel->accessibleName().isEmpty())
            return panel->text();
        return QAccessibleWidget::text(t);
    }
};

// The photo box says whether the record has a photo, and its size.
class PhotoAccessible : public QAccessibleWidget
{
public:
    explicit PhotoAccessible(DBImage* photo) : QAccessibleWidget(photo, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Description)
            return QAccessibleWidget::text(t);
        const QImage& picture = static_cast<const DBImage*>(widget())->picture();
        if (picture.isNull())
            return QStringLiteral("Нет фотографии");
        // The first arg() fills %1 and the second %2, so a picture 640 wide and 480 high reads
        // "Фотография 640 × 480 пикселей".
        return QStringLiteral("Фотография %1 × %2 пикселей").arg(picture.width()).arg(picture.height());
    }
};

// A bound edit box. Qt's line edit interface calls every line edit editable; a bound box takes
// typing only on an open table (it starts editing on the key, though the line edit itself is read
// only until then), so this one says editable or read only by that. Its text is read as Qt reads
// a line edit's; assistive software types into it with keys, as the operator does.
class BoundBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit BoundBoxAccessible(DBEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The text interface is a second base class, so its part of the object lies at its own
    // address. The cast must happen before the pointer becomes void*, because the caller converts
    // it straight back to QAccessibleTextInterface*.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectableText = true;
        // Asks takesTyping(), not the line edit's own read-only flag, which is still set on an
        // open table before the first key. Exactly one of the two states is set.
        if (box()->takesTyping())
            state.editable = true;
        else
            state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->text();
        return QAccessibleWidget::text(t);
    }

    // The text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && box()->hasSelectedText()) {
            *startOffset = box()->selectionStart();
            *endOffset = box()->selectionEnd();
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    // A line edit holds a single selection, so adding one replaces whatever was selected.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            box()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // Offsets arrive as start and end, with the end excluded, while the line edit wants start
        // and length: 2 and 5 become start 2, length 3.
        if (selectionIndex == 0)
            box()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        // Reversed offsets must stop here: 3 and 2 would give mid() a length of -1, which it takes
        // as "up to the end of the text".
        if (startOffset > endOffset)
            return QString();
        return box()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(box()->text().size()); }
    QRect characterRect(int offset) const override
    {
        // From the caret's place: the box shows its text in one line in its own font.
        const QFontMetrics metrics(box()->font());
        const QString shown = box()->text();
        const int caret = box()->cursorPosition();
        const QRect caretRect = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Measures the text between the caret and the wanted character, then moves left or right
        // from the caret by that width. With the caret at 5 and offset 2, characters 2 to 4 are
        // measured and subtracted; with offset 8, characters 5 to 7 are added. Starting from the
        // caret accounts for any horizontal scrolling of the box.
        const int from = std::min(offset, caret), to = std::max(offset, caret);
        const int shift = metrics.horizontalAdvance(shown.mid(from, to - from));
        const int x = caretRect.center().x() + (offset < caret ? -shift : shift);
        // The offset just past the last character is a valid caret place but has no character to
        // measure, so it gets a width of 1.
        const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 1;
        return QRect(box()->mapToGlobal(QPoint(x, caretRect.top())), QSize(width, caretRect.height()));
    }
    // The point comes in screen coordinates, the same system characterRect() answers in, and is
    // mapped into the box first.
    int offsetAtPoint(const QPoint& point) const override
    {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        box()->setCursorPosition(endIndex);
        // Set last, so the caret is left at the start of the substring and the box keeps that end
        // in view.
        box()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    DBEdit* box() const { return static_cast<DBEdit*>(widget()); }
};

// A navigator button: pressed through the Action interface like a click, with the window's key
// for it as the action's key binding.
class NavigatorButtonAccessible : public QAccessibleWidget
{
public:
    NavigatorButtonAccessible(QToolButton* button, const DBNavigator* navigator, DBNavigator::Button which)
        : QAccessibleWidget(button, QAccessible::Button), m_navigator(navigator), m_which(which)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = static_cast<const QToolButton*>(widget())->isDown();
        return state;
    }

    // Replaces the base class's list, so pressing is the one action offered. The two methods below
    // compare against the same pressAction() name and ignore other names.
    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<QToolButton*>(widget())->click();
    }

    QStringList keyBindingsForAction(const QString& name) const override
    {
        // Empty when the navigator has no key for this button; the answer is then an empty list,
        // not a list holding an empty string.
        const QString key = m_navigator->keyText(m_which);
        if (name == pressAction() && !key.isEmpty())
            return {key};
        return {};
    }

private:
    const DBNavigator* m_navigator; // the button's parent
    DBNavigator::Button m_which;
};

// Finds which navigator button this is by comparing pointers over the whole enumeration. A tool
// button with another parent, or one the navigator does not list, yields null and keeps Qt's
// standard interface.
QAccessibleInterface* navigatorButton(QObject* object)
{
    auto* button = static_cast<QToolButton*>(object);
    auto* navigator = qobject_cast<DBNavigator*>(button->parentWidget());
    if (!navigator)
        return nullptr;
    for (int i = 0; i < DBNavigator::ButtonCount; ++i) {
        const auto which = static_cast<DBNavigator::Button>(i);
        if (navigator->button(which) == button)
            return new NavigatorButtonAccessible(button, navigator, which);
    }
    return nullptr;
}

// The static casts rely on Qt passing a class name the object really has, its own or a base
// class's. Qt takes ownership of the returned interface and caches it for the object.
QAccessibleInterface* windowControls(const QString& className, QObject* object)
{
    if (className == QLatin1String("Panel"))
        return new PanelAccessible(static_cast<Panel*>(object));
    if (className == QLatin1String("DBImage"))
        return new PhotoAccessible(static_cast<DBImage*>(object));
    if (className == QLatin1String("DBEdit"))
        return new BoundBoxAccessible(static_cast<DBEdit*>(object));
    if (className == QLatin1String("DBNavigator"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolBar);
    if (className == QLatin1String("QToolButton"))
        return navigatorButton(object);
    // The main window is a window, the record's history a dialog, not a bare client area.
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("RecordHistory"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
    return nullptr;
}

} // namespace

void WindowAccessibility::install()
{
    // The static's initializer runs on the first call only, which keeps the factory from being
    // registered again. Because Qt caches interfaces, a control queried before this point keeps
    // the one it already has.
    static const bool installed = [] {
        QAccessible::installFactory(windowControls);
        return true;
    }();
    (void)installed;
}
