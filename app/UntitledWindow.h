#pragma once

class QWidget;

// Keeps a window's title bar empty. Qt on X11 names a window without a title after the
// application, so the name properties are cleared on the native window itself.
void keepTitleBarEmpty(QWidget* window);
