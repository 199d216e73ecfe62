#pragma once

#include "tests/reliability/ReliabilitySupport.h"

#include <QCoreApplication>
#include <QTest>

// A test main that first moves the process into a mount namespace of its own (as root), so that
// the mounts a test makes vanish with the process even when it crashes.
#define RELIABILITY_PRIVATE_MOUNT_MAIN(TestObject)                                                           \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        Reliability::enterPrivateMountNamespace();                                                           \
        QCoreApplication application(argc, argv);                                                            \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
