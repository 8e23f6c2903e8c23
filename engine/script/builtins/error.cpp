#include "engine/script/builtins/core_install.h"

#include "engine/script/machine.h"

namespace engine::script {

void installError(Machine& m, Object& global) {
    (void)m;
    (void)global;
}

} // namespace engine::script
