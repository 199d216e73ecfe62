/*
 * Shows a bar that counts finished pages and a Cancel button that only sets a flag.
 * PagedReport::print() polls that flag before each page, so a page already being painted is
 * completed.
 */
#include "ticket/PrintProgressWindow.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Ticket {

PrintProgressWindow::PrintProgressWindow(int pageCount, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("PrintProgress"));
    setWindowTitle(QStringLiteral("Printing progress"));
    setWindowModality(Qt::WindowModal);
    // A range of 0 to 0 would turn the bar into a busy indicator, hence at least 1.
    m_bar->setRange(0, std::max(pageCount, 1));
    m_bar->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    resize(300, 90);
}

void PrintProgressWindow::setPagesDone(int pages)
{
    m_bar->setValue(pages);
}

} // namespace Ticket
