#pragma once

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <sys/types.h>

#include <map>
#include <string>

// A rectangle in a window's own coordinates.
struct WindowRect
{
    int x = 0, y = 0, width = 0, height = 0;

    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool intersects(int ox, int oy, int ow, int oh) const
    {
        return ox < x + width && x < ox + ow && oy < y + height && y < oy + oh;
    }
};

// One client of an X server that drives other programs' windows from outside, as an operator's
// mouse and keyboard would: input goes in by the XTEST extension, and what the programs draw comes
// back as DAMAGE events, so a time measured here ends when the drawing has reached the server.
class XSession
{
public:
    // Connects to the display (":280"); throws when it or an extension is missing.
    explicit XSession(const std::string& display);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // The mapped top-level window of the process or of one it started, once it has one (0 after
    // timeoutMs); owner, when given, gets the number of the process that made it.
    xcb_window_t waitForWindowOf(pid_t pid, double timeoutMs, pid_t* owner = nullptr);
    // Damage of the window is reported from now on.
    void watch(xcb_window_t window);
    // Where the window's origin stands on the screen.
    void origin(xcb_window_t window, int& x, int& y);
    int screenWidth() const { return m_screen->width_in_pixels; }

    // The pointer to a point of the window, then a press and release of the left button.
    void moveTo(xcb_window_t window, int x, int y);
    void click();
    // A key press and release, by its keysym (XK_BackSpace, 'a').
    void key(unsigned keysym);

    // Waits until the window's drawing touches the rectangle; the moment it reached this client
    // (Measure::nowUs), or a negative number after timeoutMs; firstUs, when given, gets the moment of the
    // window's first drawing anywhere (a pressed button's look), negative when none came.
    double waitForDamage(xcb_window_t window, const WindowRect& rect, double timeoutMs, double* firstUs = nullptr);
    // Waits until the window has drawn nothing for quietMs (at most timeoutMs in all).
    void waitForQuiet(xcb_window_t window, double quietMs, double timeoutMs);
    // Every rectangle the window draws until it has been quiet for quietMs, printed to standard error.
    void printDamage(xcb_window_t window, double quietMs);
    // Sends what is queued and waits until the server has handled it.
    void sync();

private:
    // The next event, or null once timeoutMs has passed.
    xcb_generic_event_t* nextEvent(double deadlineUs);
    xcb_keycode_t keycodeOf(unsigned keysym);
    void fakeInput(uint8_t type, uint8_t detail);

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    uint8_t m_damageEvent = 0;
    std::map<xcb_window_t, xcb_damage_damage_t> m_damages;
};
