// An opt-in report of what the player shows, for tests that run a package as its own process:
// with ZEP_PLAYER_REPORT naming a file, the program keeps that file up to date with its visible
// windows (caption, message text, File menu items, the movie area's place on the screen).
#pragma once

namespace player {

// Does nothing unless ZEP_PLAYER_REPORT is set. Call once the application exists.
void startAutomationReport();

} // namespace player
