/*
 * Builds the whole history tree once, in the constructor, from the entries it is given; later
 * journal changes do not reach it. Each entry becomes a top-level row, and each of its field
 * changes a child row.
 */
#include "window/RecordHistory.h"

#include "store/ChangeJournal.h"

#include <QHeaderView>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

RecordHistory::RecordHistory(qint64 key, const std::vector<JournalEntry>& entries, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("RecordHistory"));
    // Closing only hides the window; the object lives until its owner or parent deletes it, so
    // pointers to it stay valid after Esc.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("История записи %1").arg(key));
    auto* layout = new QVBoxLayout(this);
    auto* caption =
        new QLabel(entries.empty() ? QStringLiteral("Журнал не знает изменений этой записи.")
                                   : QStringLiteral("Изменения записи %1, последние сверху.").arg(key),
                   this);
    layout->addWidget(caption);
    layout->addWidget(m_tree);

    m_tree->setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Кто"), QStringLiteral("Действие"),
                             QStringLiteral("Поле"), QStringLiteral("Было"), QStringLiteral("Стало")});
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setUniformRowHeights(true);
    // Walks backwards because the newest entry is last in the vector and belongs at the top.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto* item = new QTreeWidgetItem(
            m_tree, {it->localTime, it->user + QLatin1Char('@') + it->machine, it->action});
        item->setToolTip(0, QStringLiteral("UTC: %1").arg(it->timeUtc));
        for (const QJsonValue& v : it->changes) {
            const QJsonObject field = v.toObject();
            // The three empty texts move the values under the field, before and after columns; the
            // entry's own row fills just the first three. An entry without changes gets no
            // children.
            new QTreeWidgetItem(item, {QString(), QString(), QString(),
                                       field.value(ChangeJournal::FieldKey).toString(),
                                       ChangeJournal::valueText(field.value(ChangeJournal::BeforeKey)),
                                       ChangeJournal::valueText(field.value(ChangeJournal::AfterKey))});
        }
    }
    // Expanding comes first: column widths are measured on visible rows, so collapsed children
    // would be left out.
    m_tree->expandAll();
    for (int c = 0; c < m_tree->columnCount(); ++c)
        m_tree->resizeColumnToContents(c);
    // A current row lets the arrow keys work at once; an empty tree has none to select.
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    resize(900, 420);
}

void RecordHistory::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
