#pragma once

#include <QLineEdit>
#include <QString>

// A text box with an edit mask: none, or the date edit mask "!99/99/00;1;_".
// Under the date mask every edit goes through DateMask, so the shown text keeps its eight
// positions; QLineEdit's own input mask is not used because it forms and reads text differently.
class MaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MaskEdit(QWidget* parent = nullptr);

    QString editMask() const { return m_editMask; }
    // A different mask re-forms the shown text (raw text out of the present mask, put into the
    // new one with "_" in the empty places); the mask the box already has changes nothing.
    void setEditMask(const QString& mask);
    bool hasDateMask() const;

    // Hides QLineEdit::text(): with no mask the text as shown; under the date mask the raw text
    // put back into the mask with blanks.
    QString text() const;
    // With no mask replaces the shown text; under the date mask an empty text shows the empty
    // positions and any other text is shown as given.
    void setText(const QString& text);
    // The positions exactly as shown, "_" included.
    QString shownText() const { return QLineEdit::text(); }

    // True once the operator has changed the text since the program last set it.
    bool isChanged() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Shows a text set by the program: the changed flag is cleared.
    void setShownText(const QString& text);
    // Under the date mask: the completeness check of a changed box. Beeps, puts the caret on
    // the first empty year position and throws; does nothing without the date mask.
    void checkMaskComplete();
    void updateOpaquePaint();
    // setReadOnly() without repainting a box that looks the same either way: in the classic style
    // only the box with the focus shows the difference (its caret), and a change of the record's
    // state would otherwise repaint every box of the card.
    void setReadOnlyUnseen(bool readOnly);

private:
    bool handleDateMaskKey(QKeyEvent* event);
    void applyEdit(const QString& text, int cursor);

    QString m_editMask;
    bool m_changed = false;
};
