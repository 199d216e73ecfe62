#pragma once

#include <QWidget>

class Table;

namespace Ticket {
class TicketReport;
}

// Form2: the hidden ticket form. It holds the report QuickRep1, whose data texts read the
// current record of the main window's table.
class TForm2 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm2(Table* table, QWidget* parent = nullptr);
    ~TForm2() override;

    Ticket::TicketReport* QuickRep1() const { return m_report; }

    // The display text of a field of the table's current record; empty with no table, no
    // current record, a missing field or any failure to read it.
    static QString fieldText(Table* table, const QString& fieldName);

    // The set texts of the ticket: the document type name and the application-kind text.
    void setDocumentTypeText(const QString& text);    // QRLabel20
    void setApplicationKindText(const QString& text); // QRLabel19

    // The print flow behind "Печать": copies both texts into the ticket, then previews it.
    // Returns when the preview has closed, or at once while a build runs or a preview is open.
    void printTicket(const QString& documentTypeText, const QString& applicationKindText);

private:
    Table* m_table;
    Ticket::TicketReport* m_report;
};
