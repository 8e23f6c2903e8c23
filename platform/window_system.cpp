#include "platform/window_system.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

namespace platform {

std::optional<QSize> actualWindowSize(const QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || window == nullptr || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    const double ratio = window->devicePixelRatio();
    const QSize size(static_cast<int>(std::lround(reply->width / ratio)),
                     static_cast<int>(std::lround(reply->height / ratio)));
    std::free(reply);
    return size;
}

} // namespace platform
