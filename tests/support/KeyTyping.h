#pragma once

#include <QString>

class QWidget;

// Types text into a widget one key at a time. Qt 6.4's QTest::keyClicks aborts on text outside
// Latin-1, so every character goes as a key event carrying that character.
namespace KeyTyping {

void typeText(QWidget* widget, const QString& text);
void typeCharacter(QWidget* widget, QChar character);

} // namespace KeyTyping
