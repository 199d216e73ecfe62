#pragma once

#include <QWidget>

#include <vector>

class QTreeWidget;
struct JournalEntry;

// The history of one record as the change journal tells it: a window of its own, read only, the
// newest entry first, each with the fields it changed (before and after). Opened by F8 on the main
// window; Esc closes it.
class RecordHistory : public QWidget
{
    Q_OBJECT
public:
    RecordHistory(qint64 key, const std::vector<JournalEntry>& entries, QWidget* parent = nullptr);

    QTreeWidget* entries() const { return m_tree; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidget* m_tree;
};
