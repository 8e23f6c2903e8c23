#include "packager/pauses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace packager {

namespace {

// Short enough that a repaint never waits noticeably, long enough to leave the CPU alone.
constexpr int kSliceMs = 10;

void paintingSleep(int ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) {
            break;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kSliceMs)));
    }
}

} // namespace

Pauses realPauses() {
    Pauses p;
    p.processMessages = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    p.sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    p.paintingSleep = paintingSleep;
    return p;
}

} // namespace packager
