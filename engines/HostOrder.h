#pragma once

#include <QByteArray>

#include <optional>

// The hosts of a libpq address that names several (host=a,b / postgresql://a,b/...), put in the
// order to try them once one of them stopped answering: that one last, the others in their order.
// libpq tries the hosts in turn and waits connect_timeout on each that does not answer, so a hung
// first host would hold every reconnection of the desk for that long before the one that took over.
struct HostOrder
{
    // The same lists as the address gives them, each comma-separated; an empty list is left out.
    QByteArray hosts;
    QByteArray hostAddresses;
    QByteArray ports; // only when the address gives one port per host

    // The order with the host at (host, port), as libpq names the connection's (PQhost, PQport),
    // tried last; nothing when the address names one host or not this one.
    static std::optional<HostOrder> withLast(const QByteArray& address, const QByteArray& host,
                                             const QByteArray& port);
};
