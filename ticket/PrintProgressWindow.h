#pragma once

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace Ticket {

// "Printing progress": shown while the ticket goes to the printer; Cancel stops the job.
class PrintProgressWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PrintProgressWindow(int pageCount, QWidget* parent = nullptr);

    void setPagesDone(int pages);
    bool isCancelled() const { return m_cancelled; }
    QProgressBar* progressBar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    bool m_cancelled = false;
};

} // namespace Ticket
