#pragma once

#include <QString>

#include <optional>

// How typed text reads as a whole number of "Номер документа" and "Код": optional leading blanks,
// an optional sign, then decimal digits only, within 32 bits. Anything else reads as nothing.
std::optional<qint32> parseInteger(const QString& text);
