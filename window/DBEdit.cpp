#include "window/DBEdit.h"

DBEdit::DBEdit(QWidget* parent) : MaskEdit(parent) {}
