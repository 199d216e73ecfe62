#pragma once

#include <QComboBox>

// A drop-down list whose items the program draws itself (ComboBox2).
// (Placeholder: the card gives it its behaviour.)
class DrawnComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DrawnComboBox(QWidget* parent = nullptr);
};
