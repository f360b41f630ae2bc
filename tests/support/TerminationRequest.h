#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <csignal>

namespace vornic::test {

// Waits as a modal box of the start does, with a termination request raised as the wait begins: true when the
// request closed it, false when it would have stayed open (after 5 s, so that the test fails instead of hanging).
inline bool closedByATerminationRequest() {
    QEventLoop box;
    bool closed = true;
    QTimer nothingCloses;
    nothingCloses.setSingleShot(true);
    QObject::connect(&nothingCloses, &QTimer::timeout, &box, [&] {
        closed = false;
        box.quit();
    });
    nothingCloses.start(5000);
    ::raise(SIGTERM);
    box.exec();
    return closed;
}

} // namespace vornic::test
