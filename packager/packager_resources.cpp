#include "packager/packager_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace. The About logo comes from the shared
// resources; naming it here keeps the linker from dropping it out of this library.
static void initPackagerQrc() {
    Q_INIT_RESOURCE(packager);
    Q_INIT_RESOURCE(about);
}

namespace packager {

void initResources() {
    static const bool done = (initPackagerQrc(), true);
    (void)done;
}

} // namespace packager
