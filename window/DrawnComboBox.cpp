#include "window/DrawnComboBox.h"

DrawnComboBox::DrawnComboBox(QWidget* parent) : QComboBox(parent) {}
