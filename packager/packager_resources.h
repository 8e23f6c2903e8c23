// The packager's pictures live in a static library, whose resource data the linker keeps only
// when something calls for it.
#pragma once

namespace packager {

void initResources(); // safe to call more than once

} // namespace packager
