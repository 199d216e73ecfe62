/*
 * Types text as synthetic clicks, one character at a time; Qt::Key is worked out only for ASCII
 * letters, digits and space.
 */
#include "tests/support/KeyTyping.h"

#include <QTest>
#include <QWidget>

void KeyTyping::typeCharacter(QWidget* widget, QChar character)
{
    // Other characters, Cyrillic included, keep Key_unknown and reach the widget only as the
    // event's text.
    Qt::Key key = Qt::Key_unknown;
    const char16_t code = character.unicode();
    if ((code >= u'0' && code <= u'9') || code == u' ')
        key = static_cast<Qt::Key>(code);
    else if (code >= u'a' && code <= u'z')
        key = static_cast<Qt::Key>(code - u'a' + Qt::Key_A);
    else if (code >= u'A' && code <= u'Z')
        key = static_cast<Qt::Key>(code);
    QTest::sendKeyEvent(QTest::Click, widget, key, QString(character), Qt::NoModifier);
}

void KeyTyping::typeText(QWidget* widget, const QString& text)
{
    for (QChar character : text)
        typeCharacter(widget, character);
}
