#pragma once

#include <QTest>

#include <gtest/gtest.h>

// Waits for a condition while the event loop turns, and fails the test when the time runs out.
//
// QTest's own waiting checks (QTRY_VERIFY and the like) report a wait that ran out to QTest's log, which a GoogleTest
// run never reads, and then return: the test ended as passed, its later checks unread. These fail it instead.
#define VORNIC_WAIT_FOR(condition, timeoutMs)                                                                          \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, (timeoutMs)))                  \
        << "waited " << (timeoutMs) << " ms for: " #condition

// The same for two values that must come to be equal; the failure shows both.
#define VORNIC_WAIT_FOR_EQ(actual, expected, timeoutMs)                                                                \
    do {                                                                                                               \
        static_cast<void>(QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, (timeoutMs)));             \
        ASSERT_EQ((actual), (expected)) << "after waiting " << (timeoutMs) << " ms";                                   \
    } while (false)
