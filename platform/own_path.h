// The path of the running program, whose tail a package reads.
#pragma once

#include <QString>

namespace platform {

QString ownExecutablePath(); // QCoreApplication must exist

} // namespace platform
