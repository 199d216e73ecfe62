/*
 * Waits for a quiet moment, then prepares the search order in steps for as long as prepareSearch
 * returns true. Table notices and category changes lead to start(), which restarts the one shared
 * timer: calls at 0 and 200 ms put the first step at 500 ms.
 */
#include "window/SearchOrderAhead.h"

#include "store/Table.h"
#include "window/RecordSearchStrip.h"

#include <QComboBox>

#include <algorithm>

SearchOrderAhead::SearchOrderAhead(Table& table, QComboBox& categories, QObject* parent)
    : QObject(parent), m_table(&table), m_categories(categories)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SearchOrderAhead::step);
    connect(&m_categories, &QComboBox::currentIndexChanged, this, &SearchOrderAhead::start);
    m_table->addObserver(this);
}

SearchOrderAhead::~SearchOrderAhead()
{
    if (m_table)
        m_table->removeObserver(this);
}

void SearchOrderAhead::start()
{
    if (m_table)
        m_timer.start(QuietMs);
}

void SearchOrderAhead::step()
{
    // A step is short; the next comes a millisecond later, so that keys and clicks come first.
    if (m_table && m_table->prepareSearch(fieldName()))
        m_timer.start(1);
}

QString SearchOrderAhead::fieldName() const
{
    // No selection is index -1, which becomes 0, the first category.
    const int category = std::max(m_categories.currentIndex(), 0);
    return RecordSearchStrip::keyFieldName(category, m_categories.itemText(category));
}

void SearchOrderAhead::tableDestroyed()
{
    // The null pointer keeps the destructor and later starts from touching the destroyed table.
    m_timer.stop();
    m_table = nullptr;
}
