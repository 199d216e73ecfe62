#include "window/DBImage.h"

DBImage::DBImage(QWidget* parent) : QWidget(parent) {}
