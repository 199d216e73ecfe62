#pragma once

#include <QString>

// A box that tells the operator something went wrong beside the work (a warning icon and OK,
// the application title as caption); the work itself goes on.
namespace NoticeBox {

void show(const QString& text);

} // namespace NoticeBox
