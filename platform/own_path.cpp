#include "platform/own_path.h"

#include <QCoreApplication>

namespace platform {

QString ownExecutablePath() {
    return QCoreApplication::applicationFilePath();
}

} // namespace platform
