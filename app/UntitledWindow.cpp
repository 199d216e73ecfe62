/*
 * Clears a window's title through Qt and then, on X11, overwrites the native name properties with
 * zero-length values, in both their UTF-8 and their older form.
 */
#include "app/UntitledWindow.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef REGISTR_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// The 0 asks the server to create the atom if it does not exist yet. A failed request gives
// XCB_ATOM_NONE; the reply belongs to the caller, and freeing a null one is harmless.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

} // namespace
#endif

void keepTitleBarEmpty(QWidget* window)
{
    // Must come first: setting the title makes Qt write the name properties itself, which would
    // undo the clearing below.
    window->setWindowTitle(QString());
#ifdef REGISTR_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // On other platforms, such as Wayland, there is no X11 interface and the Qt title is all there
    // is to clear.
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    for (const char* property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        const xcb_atom_t name = atom(connection, property);
        if (name != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name, utf8, 8, 0, "");
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8, 0,
                        "");
    // xcb only buffers requests; this sends them now.
    xcb_flush(connection);
#endif
}
