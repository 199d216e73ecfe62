#pragma once

#include "store/FieldDataLink.h"

#include <QImage>
#include <QString>
#include <QWidget>

class Field;

// The photo box: shows the record's photo stretched to the whole box. Copy, cut and paste work
// through the clipboard; a picture changed by cut or paste goes to the field as a BMP file when
// the box is left or the store asks for pending input.
class DBImage : public QWidget, public FieldDataLink
{
    Q_OBJECT
public:
    explicit DBImage(QWidget* parent = nullptr);
    ~DBImage() override;

    const QImage& picture() const { return m_picture; }
    bool isPictureChanged() const { return m_changed; }

    void dataRecordsChanged() override;
    void dataFieldChanged(int fieldIndex) override;
    void dataUpdateRequest() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Reads the field again; a refused picture is reported and the box stays blank.
    void readField();
    void handOver();
    // Tells assistive software that the photo, and so the box's description, changed.
    void describePicture();
    void copyPicture();
    void cutPicture();
    void pastePicture();

    QImage m_picture;
    bool m_changed = false;
};
