// A desk on an address naming several servers tries the one that stopped answering last, so that
// the server that took over is reached first. The order keeps each host with its own port.
#include "engines/HostOrder.h"

#include <QtTest>

// Each row gives an address, the host and port that hung, and the three lists HostOrder::withLast
// must return. The lists are rotated rather than sorted: the hung entry ends up last and the
// others keep their turn after it.
class HostOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void hungHostGoesLast_data();
    void hungHostGoesLast();
};

void HostOrderTest::hungHostGoesLast_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("reordered");
    QTest::addColumn<QString>("hosts");
    QTest::addColumn<QString>("hostAddresses");
    QTest::addColumn<QString>("ports");

    // The hung port is 5432 while the address names none, so an empty port has to match as the
    // default one.
    QTest::newRow("first of two, one port for both")
        << "postgresql://a,b/registr?target_session_attrs=read-write" << "a" << "5432" << true << "b,a" << ""
        << ","; // a URI gives each host its port, empty for the default
    QTest::newRow("second of two: the order is back to the address's")
        << "postgresql://a,b/registr" << "b" << "5432" << true << "a,b" << "" << ",";
    QTest::newRow("a port for one host of a URI") << "postgresql://a:5433,b/registr" << "a" << "5433" << true
                                                  << "b,a" << "" << ",5433";
    // A plain move to the end would give a,c,b. The rotation gives c,a,b, so the host that follows
    // the hung one is tried next.
    QTest::newRow("middle of three") << "host=a,b,c dbname=registr" << "b" << "5432" << true << "c,a,b" << ""
                                     << "";
    QTest::newRow("a port for each host moves with its host")
        << "postgresql://a:5433,b:5434/registr" << "a" << "5433" << true << "b,a" << "" << "5434,5433";
    // The host name alone would match the first entry and give 5434,5433. Matching the port as
    // well picks the second, which is already last, so nothing moves.
    QTest::newRow("the same host on two ports: the one with the hung port goes last")
        << "host=a,a port=5433,5434 dbname=registr" << "a" << "5434" << true << "a,a" << "" << "5433,5434";
    QTest::newRow("Unix sockets in two folders")
        << "postgresql:///registr?host=%2Ftmp%2Fone,%2Ftmp%2Ftwo" << "/tmp/one" << "5432" << true
        << "/tmp/two,/tmp/one" << "" << "";
    QTest::newRow("numeric addresses beside the names")
        << "host=p.example,s.example hostaddr=10.0.0.1,10.0.0.2 dbname=registr" << "p.example" << "5432" << true
        << "s.example,p.example" << "10.0.0.2,10.0.0.1" << "";
    // With no names in the address, the hung host is matched against the numeric addresses, and
    // the list of names stays empty.
    QTest::newRow("numeric addresses only") << "hostaddr=10.0.0.1,10.0.0.2 dbname=registr" << "10.0.0.1" << "5432"
                                            << true << "" << "10.0.0.2,10.0.0.1" << "";
    // Where no order is expected, the last three columns are never compared.
    QTest::newRow("one host: nothing to reorder") << "postgresql://a/registr" << "a" << "5432" << false << "" << ""
                                                  << "";
    QTest::newRow("a host the address does not name") << "postgresql://a,b/registr" << "c" << "5432" << false
                                                      << "" << "" << "";
    QTest::newRow("an address that cannot be read") << "host=a,b colour=blue" << "a" << "5432" << false << ""
                                                    << "" << "";
}

void HostOrderTest::hungHostGoesLast()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(bool, reordered);
    const std::optional<HostOrder> order = HostOrder::withLast(address.toUtf8(), host.toUtf8(), port.toUtf8());
    // QCOMPARE leaves the function on a mismatch, so past this line an empty order is an expected
    // one and the rest may be skipped.
    QCOMPARE(order.has_value(), reordered);
    if (!order)
        return;
    QTEST(QString::fromUtf8(order->hosts), "hosts");
    QTEST(QString::fromUtf8(order->hostAddresses), "hostAddresses");
    QTEST(QString::fromUtf8(order->ports), "ports");
}

QTEST_GUILESS_MAIN(HostOrderTest)
#include "tst_HostOrder.moc"
