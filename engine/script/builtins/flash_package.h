// The `flash` package objects (flash.geom, flash.filters, flash.display) the classes of
// version 8 movies hang from.
#pragma once

#include "engine/script/machine.h"

namespace engine::script {

// _global.flash.<name>, made on first use; `flash` itself is hidden from movies before version 8.
Object* flashPackage(Machine& m, QStringView name);

} // namespace engine::script
