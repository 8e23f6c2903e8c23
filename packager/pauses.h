// The waits of the packager's long commands. Tests replace them so that they neither sleep nor
// pump events; the program uses the real ones.
#pragma once

#include <functional>

namespace packager {

struct Pauses {
    // Handles every pending event of the application, user input included.
    std::function<void()> processMessages;
    // A plain sleep of the GUI thread: nothing is handled meanwhile.
    std::function<void(int ms)> sleep;
    // A sleep during which the windows may repaint; user input waits until it is over.
    std::function<void(int ms)> paintingSleep;
};

Pauses realPauses();

} // namespace packager
