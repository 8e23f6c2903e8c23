// What the window system really did with a top-level window. A window manager that keeps
// windows at the size it chose (a tiling or kiosk one, or any for a maximised window) may
// ignore a resize without a word, leaving Qt believing in the size it asked for: it then lays
// out and paints only that much, and the rest of the real window keeps stale pixels.
#pragma once

#include <QSize>

#include <optional>

class QWidget;

namespace platform {

// The size the window system gave `window`'s client area, in the widget's pixels; empty where
// it cannot be asked (no X11 display, a window not created yet).
std::optional<QSize> actualWindowSize(const QWidget* window);

} // namespace platform
