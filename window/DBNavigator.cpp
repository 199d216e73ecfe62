#include "window/DBNavigator.h"

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {}
