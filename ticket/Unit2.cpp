/*
 * Connects the ticket report to a table through a callback that reads the current record whenever
 * a text is needed. Without a usable record the callback yields empty text, so the ticket can
 * still be laid out.
 */
#include "ticket/Unit2.h"

#include "store/Table.h"
#include "ticket/TicketLayout.h"
#include "ticket/TicketReport.h"

QString TForm2::fieldText(Table* table, const QString& fieldName)
{
    if (!table)
        return {};
    try {
        if (!table->isActive() || table->isEmpty())
            return {};
        return table->fieldByName(fieldName).displayText();
    } catch (...) {
        return {};
    }
}

// The report is a child of the form, so Qt deletes it with the form whose pointer the callback
// captures.
TForm2::TForm2(Table* table, QWidget* parent)
    : QWidget(parent), m_table(table),
      m_report(new Ticket::TicketReport(
          Ticket::Layout::standard(), [this](const QString& field) { return fieldText(m_table, field); },
          this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    resize(1142, 656);
}

TForm2::~TForm2() = default;

void TForm2::setDocumentTypeText(const QString& text)
{
    m_report->setCaption(QStringLiteral("QRLabel20"), text);
}

void TForm2::setApplicationKindText(const QString& text)
{
    m_report->setCaption(QStringLiteral("QRLabel19"), text);
}

void TForm2::printTicket(const QString& documentTypeText, const QString& applicationKindText)
{
    // Both captions go in before the preview, because a layout pass uses whatever they hold then.
    setDocumentTypeText(documentTypeText);
    setApplicationKindText(applicationKindText);
    m_report->preview();
}
