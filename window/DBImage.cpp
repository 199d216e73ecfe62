/*
 * Shows the photo field of the current record and lets the user copy, cut, paste or restore it
 * from the keyboard. Notices from the store lead to readField, which decodes the field's bytes
 * into m_picture. Cut and paste change only m_picture and set m_changed; handOver later encodes
 * the picture into the field, when the focus leaves or the store asks for pending input. Reading
 * the field again before that drops the change, which is how Esc undoes it.
 */
#include "window/DBImage.h"

#include "prompt/ErrorDisplay.h"
#include "store/Field.h"
#include "store/Table.h"
#include "window/LeavingFocus.h"
#include "window/PhotoDecoder.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

DBImage::DBImage(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background, so paintEvent has to cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

DBImage::~DBImage() = default;

void DBImage::readField()
{
    // A box that shows no picture and gets none looks the same: it is not painted again (moving
    // through records without photos repaints only the texts).
    const bool hadPicture = !m_picture.isNull();
    // Cleared before decoding, so a picture that fails to decode leaves the box blank and not with
    // the previous record's photo.
    m_picture = QImage();
    m_changed = false;
    if (hadPicture)
        update();
    // A refused picture is reported here and now; the store's operation that sent the notice
    // (a move, a post, a load) goes on.
    guarded([this] {
        if (Field* bound = field())
            m_picture = PhotoDecoder::decode(bound->asBytes());
    });
    // When there was a picture before, a repaint is already scheduled; this covers a blank box
    // that has just gained one.
    if (!hadPicture && !m_picture.isNull())
        update();
    describePicture();
}

void DBImage::describePicture()
{
    // The description says whether there is a photo and its size.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void DBImage::dataRecordsChanged()
{
    readField();
}

void DBImage::dataFieldChanged(int fieldIndex)
{
    if (fieldIndex == this->fieldIndex())
        readField();
}

void DBImage::dataUpdateRequest()
{
    handOver();
}

void DBImage::handOver()
{
    if (!m_changed)
        return;
    Field* bound = field();
    if (!bound)
        return;
    // A null picture is what cutPicture leaves behind, and it empties the field.
    if (m_picture.isNull())
        bound->clear();
    else
        bound->assignBytes(PhotoDecoder::encodeBmp(m_picture));
    // Reached only when the field took the value: an exception above leaves the change pending, to
    // be handed over again.
    m_changed = false;
}

void DBImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    if (!m_picture.isNull())
        painter.drawImage(rect(), m_picture);
    if (hasFocus()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel outline is drawn one pixel past the rectangle's width and height, hence the
        // smaller rectangle.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void DBImage::copyPicture()
{
    if (!m_picture.isNull())
        QApplication::clipboard()->setImage(m_picture);
}

void DBImage::cutPicture()
{
    // Editing must start before m_picture is touched: starting it can make the record be read
    // again, and readField would throw the change away. When editing is refused, nothing reaches
    // the clipboard either.
    if (!dataSource() || !dataSource()->edit())
        return;
    copyPicture();
    m_picture = QImage();
    m_changed = true;
    update();
    describePicture();
}

void DBImage::pastePicture()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // The image is tested first, so an unusable clipboard does not put the table into edit state.
    if (image.isNull() || !dataSource() || !dataSource()->edit())
        return;
    m_picture = image;
    m_changed = true;
    update();
    describePicture();
}

void DBImage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad flag is dropped so that Insert and Delete on the keypad work like the separate
    // keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool copy = (key == Qt::Key_C || key == Qt::Key_Insert) && mods == Qt::ControlModifier;
    const bool cut = (key == Qt::Key_X && mods == Qt::ControlModifier) ||
                     (key == Qt::Key_Delete && mods == Qt::ShiftModifier);
    const bool paste = (key == Qt::Key_V && mods == Qt::ControlModifier) ||
                       (key == Qt::Key_Insert && mods == Qt::ShiftModifier);
    const bool escape = key == Qt::Key_Escape && mods == Qt::NoModifier;
    if (!copy && !cut && !paste && !escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the work starts, so the key counts as handled even when the action fails.
    event->accept();
    guarded([&] {
        if (copy)
            copyPicture();
        else if (cut)
            cutPicture();
        else if (paste)
            pastePicture();
        else
            readField();
    });
}

void DBImage::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void DBImage::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
    // Outside edit state a changed picture is not handed over here.
    if (!m_changed || !isEditing() || !isLeavingFocus(event->reason()))
        return;
    guarded([this] {
        try {
            handOver();
        } catch (...) {
            // The focus returns to the box with m_changed still set, so the user can press Esc or
            // try again; the rethrow lets guarded report the error.
            setFocus(Qt::OtherFocusReason);
            throw;
        }
    });
}
