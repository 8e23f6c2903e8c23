#include "cli/cli_support.h"
#include "cli/commands.h"

namespace zpack {

int runRender(const QStringList&) {
    printErr(QStringLiteral("render is not available yet"));
    return 2;
}

} // namespace zpack
