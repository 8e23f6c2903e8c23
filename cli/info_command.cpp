#include "cli/cli_support.h"
#include "cli/commands.h"

namespace zpack {

int runInfo(const QStringList&) {
    printErr(QStringLiteral("info is not available yet"));
    return 2;
}

} // namespace zpack
