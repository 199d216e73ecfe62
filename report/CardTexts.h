#pragma once

#include <QString>
#include <QStringList>

namespace Report {

// The texts the card's code lists give to a stored code: a stored "Вид заявления" or "Тип
// документа" that is one of the card's codes ("05", "02") reads as the card's text for it; any
// other stored text is shown as it is.
namespace CardTexts {

// The card's application kinds, by code "01" to "12" ("13" to "15" have none).
const QStringList& applicationKinds();
// The card's document types, by code "01" and "02".
const QStringList& documentTypes();

QString applicationKindText(const QString& stored);
QString documentTypeText(const QString& stored);

} // namespace CardTexts

} // namespace Report
