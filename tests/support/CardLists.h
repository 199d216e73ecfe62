#pragma once

#include <QString>
#include <QStringList>

// The texts of the card's two code lists as the operator reads them, in code order: the window
// shows them beside the codes, and the register prints them for a stored code.
namespace CardLists {

// Application kinds, codes "01" to "12" ("13" to "15" have none).
inline const QStringList& applicationKinds()
{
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

// Document types, codes "01" and "02".
inline const QStringList& documentTypes()
{
    static const QStringList texts{QStringLiteral("Паспорт"), QStringLiteral("Удостоверение личности")};
    return texts;
}

} // namespace CardLists
