/*
 * Passes a table's notices on to bound views and keeps both ends of each binding in step: a link
 * points to its data source, and the source lists the link. Neither owns the other, so whichever
 * is destroyed first takes itself out of the other. The same holds between the source and its
 * table.
 */
#include "store/DataSource.h"

#include "store/Table.h"

#include <algorithm>

DataSource::DataSource(Table* table) : m_table(table)
{
    if (m_table)
        m_table->addObserver(this);
}

DataLink::~DataLink()
{
    setDataSource(nullptr);
}

bool DataLink::setDataSource(DataSource* dataSource)
{
    if (dataSource == m_dataSource)
        return false;
    // removeLink also clears m_dataSource, so passing nullptr leaves the link unattached.
    if (m_dataSource)
        m_dataSource->removeLink(this);
    if (dataSource)
        dataSource->addLink(this);
    return true;
}

Table* DataLink::table() const
{
    return m_dataSource ? m_dataSource->dataSet() : nullptr;
}

bool DataLink::isEditing() const
{
    const Table* t = table();
    return t && t->isEditing();
}

DataSource::~DataSource()
{
    // Cleared directly, not through removeLink, which would erase from m_links during the loop.
    for (DataLink* link : m_links)
        link->m_dataSource = nullptr;
    if (m_table)
        m_table->removeObserver(this);
}

bool DataSource::edit()
{
    if (!m_table)
        return false;
    if (m_autoEdit && m_table->state() == TableState::Browse)
        m_table->edit();
    return m_table->isEditing();
}

void DataSource::addLink(DataLink* link)
{
    // addLink can be called without setDataSource, so a link is taken out of its former source
    // here too.
    if (link->m_dataSource && link->m_dataSource != this)
        link->m_dataSource->removeLink(link);
    link->m_dataSource = this;
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void DataSource::removeLink(DataLink* link)
{
    if (link->m_dataSource == this)
        link->m_dataSource = nullptr;
    std::erase(m_links, link);
}

// Each notice goes to a copy of the list: a view may remove itself while it is told.
void DataSource::stateChanged()
{
    const auto links = m_links;
    for (DataLink* link : links)
        link->dataStateChanged();
}

void DataSource::recordsChanged()
{
    const auto links = m_links;
    for (DataLink* link : links)
        link->dataRecordsChanged();
}

void DataSource::fieldChanged(int fieldIndex)
{
    const auto links = m_links;
    for (DataLink* link : links)
        link->dataFieldChanged(fieldIndex);
}

void DataSource::updateRequest()
{
    const auto links = m_links;
    for (DataLink* link : links)
        link->dataUpdateRequest();
}

void DataSource::tableDestroyed()
{
    // With the pointer cleared, the destructor does not call removeObserver on a table that is
    // gone.
    m_table = nullptr;
}
