// The signals that ask a program to end (SIGTERM at logout, SIGINT from a terminal, SIGHUP when
// the terminal goes), taken on the GUI thread so that the program closes as its Exit command
// would, cleaning up after itself, instead of dying where it stands.
#pragma once

#include <functional>

class QObject;

namespace platform {

// From now on each of those signals calls `handler` from the event loop of `context`'s thread,
// while `context` lives. Installing again replaces the handler.
void onTerminationSignals(QObject* context, std::function<void()> handler);

} // namespace platform
