/*
 * Turns the card's stored two-digit codes into their texts. Each list is kept in code order, so a
 * code is simply a position counted from one, and both public lookups go through textOfCode with
 * their own list.
 */
#include "report/CardTexts.h"

namespace Report::CardTexts {

namespace {

// "01" is the first text of the list, and so on; a code beyond the list has no text.
QString textOfCode(const QStringList& texts, const QString& stored)
{
    // Blanks are dropped only for the test; a text that is no code goes back untrimmed.
    const QString code = stored.trimmed();
    if (code.size() != 2 || !code[0].isDigit() || !code[1].isDigit())
        return stored;
    // "05" gives index 4, "перемена даты рождения"; "00" gives -1 and "13" gives 12, both outside
    // the twelve texts, so they come back as stored.
    const int index = code.toInt() - 1;
    return index >= 0 && index < texts.size() ? texts[index] : stored;
}

} // namespace

const QStringList& applicationKinds()
{
    // The position is the code: inserting or reordering a text changes what stored codes read as.
    static const QStringList texts{
        QStringLiteral("достижение 16-ти летнего возраста, при наличии Паспорта"),
        QStringLiteral("достижение 25-ти летнего возраста"),
        QStringLiteral("достижение 45-ти летнего возраста"),
        QStringLiteral("перемена фамилии, имени, отчества"),
        QStringLiteral("перемена даты рождения"),
        QStringLiteral("непригодность для дальнейшего использования"),
        QStringLiteral("изменение национальности"),
        QStringLiteral("утрата удостоверения личности (при наличии паспорта)"),
        QStringLiteral("перемена места жительства"),
        QStringLiteral("утрата паспорта гражданина Республики Казахстан"),
        QStringLiteral("переименование места рождения"),
        QStringLiteral("возвращение на постоянное место жительство в Республику "),
    };
    return texts;
}

const QStringList& documentTypes()
{
    static const QStringList texts{QStringLiteral("Паспорт"), QStringLiteral("Удостоверение личности")};
    return texts;
}

QString applicationKindText(const QString& stored)
{
    return textOfCode(applicationKinds(), stored);
}

QString documentTypeText(const QString& stored)
{
    return textOfCode(documentTypes(), stored);
}

} // namespace Report::CardTexts
