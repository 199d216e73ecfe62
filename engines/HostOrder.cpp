/*
 * Rotates the host lists of a libpq address so that the host after the hung one comes first. libpq
 * itself parses the address, the lists are split at their commas, and the hung host's index is
 * looked up. One order of indexes is then applied to every list, so each host keeps its own
 * hostaddr and port.
 */
#include "engines/HostOrder.h"

#include <libpq-fe.h>

#include <QList>

#include <cstring>

namespace {

QList<QByteArray> listOf(const QByteArray& value)
{
    // Splitting an empty value would give one empty entry, and an absent list would count as one
    // host.
    return value.isEmpty() ? QList<QByteArray>{} : value.split(',');
}

// The entries put in the new order; a list of another length than the hosts' is left as it is.
QByteArray reordered(const QList<QByteArray>& entries, const QList<qsizetype>& order)
{
    if (entries.size() != order.size())
        return {};
    QList<QByteArray> result;
    for (const qsizetype index : order)
        result << entries[index];
    return result.join(',');
}

} // namespace

std::optional<HostOrder> HostOrder::withLast(const QByteArray& address, const QByteArray& host,
                                             const QByteArray& port)
{
    PQconninfoOption* options = PQconninfoParse(address.constData(), nullptr);
    if (!options)
        return std::nullopt;
    QByteArray hostValue, hostAddressValue, portValue;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (std::strcmp(o->keyword, "host") == 0)
            hostValue = o->val;
        else if (std::strcmp(o->keyword, "hostaddr") == 0)
            hostAddressValue = o->val;
        else if (std::strcmp(o->keyword, "port") == 0)
            portValue = o->val;
    }
    PQconninfoFree(options);

    const QList<QByteArray> hosts = listOf(hostValue);
    const QList<QByteArray> addresses = listOf(hostAddressValue);
    const QList<QByteArray> ports = listOf(portValue);
    const qsizetype count = std::max(hosts.size(), addresses.size());
    if (count < 2)
        return std::nullopt;
    qsizetype hung = -1;
    for (qsizetype i = 0; i < count && hung < 0; ++i) {
        const bool sameHost = (i < hosts.size() && hosts[i] == host) || (i < addresses.size() && addresses[i] == host);
        // A single port serves all hosts; with none given this is empty and matches whatever port
        // the connection had.
        const QByteArray& hostPort = ports.size() == count ? ports[i] : ports.value(0);
        if (sameHost && (hostPort.isEmpty() || hostPort == port))
            hung = i;
    }
    if (hung < 0)
        return std::nullopt;
    QList<qsizetype> order;
    // Three hosts with hung = 1 give the order 2, 0, 1.
    for (qsizetype i = 1; i <= count; ++i)
        order << (hung + i) % count;
    HostOrder result;
    result.hosts = reordered(hosts, order);
    result.hostAddresses = reordered(addresses, order);
    // A single shared port stays as the address gives it.
    if (ports.size() == count)
        result.ports = reordered(ports, order);
    return result;
}
