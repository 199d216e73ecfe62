/*
 * Finds another program's window on an X server, sends it pointer and key input, and times its
 * drawing by the events that come back. The connection, the screen and the base number of the
 * damage events are set up once in the constructor and shared by the other methods. A measurement
 * needs watch() before the input, since the waiting methods see only damage events of a window
 * registered there. Those methods take events from one queue through nextEvent() and drop what
 * does not match, so an event read by one wait is gone for the next.
 */
#include "bench/XSession.h"

#include "bench/Measure.h"

#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// XCB allocates replies and events with malloc and leaves them to the caller, so the deleter is
// free, not delete.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of raw. A null pointer is accepted, and callers test the result for it, because
// a failed request gives no reply.
template<typename T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

// The 0 passed to the request makes the server create the atom when nobody has used the name yet,
// so XCB_ATOM_NONE comes back only when the request itself fails.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const auto found = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr));
    return found ? found->atom : XCB_ATOM_NONE;
}

// Whether the process is the ancestor or one of its descendants (a program started through a
// wrapper such as perf shows its window under its own number).
bool descendsFrom(pid_t pid, pid_t ancestor)
{
    // Tests the process itself and at most seven parents, and stops at process 1 or 0, where the
    // chain of parents ends.
    for (int depth = 0; pid > 1 && depth < 8; ++depth) {
        if (pid == ancestor)
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The second field of stat is the program's name in parentheses, which may itself hold
        // blanks and parentheses, so the fields are counted from the last closing one.
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            return false;
        pid = static_cast<pid_t>(std::atoi(text.c_str() + close + 4)); // after ") S "
    }
    return false;
}

} // namespace

XSession::XSession(const std::string& display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns a connection object even on failure, and that object still has to be
    // released. The destructor does not run when a constructor throws, so it is released here.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        throw std::runtime_error("no X display " + display);
    }
    // The display string may name a screen, as in ":280.1"; the iterator is stepped that many
    // times to reach it.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_screen = screens.data;

    const auto test = reply(xcb_test_get_version_reply(m_connection, xcb_test_get_version(m_connection, 2, 2), nullptr));
    if (!test)
        throw std::runtime_error("the X display has no XTEST extension");
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present)
        throw std::runtime_error("the X display has no DAMAGE extension");
    // The server assigns extension event numbers at run time, so received events are compared with
    // this base plus XCB_DAMAGE_NOTIFY.
    m_damageEvent = damage->first_event;
    // The extension answers nothing until its version is asked.
    free(xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
}

XSession::~XSession()
{
    if (!m_connection)
        return;
    for (const auto& [window, damage] : m_damages)
        xcb_damage_destroy(m_connection, damage);
    xcb_disconnect(m_connection);
}

// Polls the root's direct children about every 20 ms until one belongs to the process and is
// viewable. The server lists children from the bottom of the stack upwards, so the lowest match
// wins.
xcb_window_t XSession::waitForWindowOf(pid_t pid, double timeoutMs, pid_t* owner)
{
    const xcb_atom_t pidAtom = atom(m_connection, "_NET_WM_PID");
    const double deadline = Measure::nowUs() + timeoutMs * 1000;
    while (Measure::nowUs() < deadline) {
        const auto tree =
            reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_screen->root), nullptr));
        const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        for (int i = 0; i < count; ++i) {
            const auto property = reply(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr));
            // The property is one 32-bit number. A window without it still gives a reply, but with
            // a length of 0, and reading the value would then be wrong.
            if (!property || xcb_get_property_value_length(property.get()) != 4)
                continue;
            const auto windowPid = static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(property.get())));
            if (!descendsFrom(windowPid, pid))
                continue;
            const auto attributes = reply(xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
            // A window exists before it is shown; input and drawing make sense only once it is
            // viewable.
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                if (owner)
                    *owner = windowPid;
                return children[i];
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

void XSession::watch(xcb_window_t window)
{
    // A second damage object on the same window would report each drawing twice.
    if (m_damages.count(window))
        return;
    const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
    // At this level every drawn rectangle is reported as it comes, so the damage never has to be
    // subtracted to get further events.
    xcb_damage_create(m_connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    m_damages[window] = damage;
    // Once this returns the server has the registration, so drawing that follows is reported.
    sync();
}

void XSession::origin(xcb_window_t window, int& x, int& y)
{
    const auto translated = reply(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_screen->root, 0, 0), nullptr));
    if (!translated)
        throw std::runtime_error("the window has gone");
    x = translated->dst_x;
    y = translated->dst_y;
}

// Only queues the request; the caller flushes. The time XCB_CURRENT_TIME means without delay, and
// buttons and keys ignore the coordinates.
void XSession::fakeInput(uint8_t type, uint8_t detail)
{
    xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void XSession::moveTo(xcb_window_t window, int x, int y)
{
    int left = 0, top = 0;
    origin(window, left, top);
    // Detail 0 makes the motion absolute, in root coordinates: a window at 100,50 and the point
    // 20,10 put the pointer at 120,60.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root,
                        static_cast<int16_t>(left + x), static_cast<int16_t>(top + y), 0);
    sync();
}

void XSession::click()
{
    fakeInput(XCB_BUTTON_PRESS, 1);
    fakeInput(XCB_BUTTON_RELEASE, 1);
    // A flush sends both events without waiting for an answer, so the caller can begin waiting for
    // damage at once.
    xcb_flush(m_connection);
}

xcb_keycode_t XSession::keycodeOf(unsigned keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto mapping = reply(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<uint8_t>(count)),
        nullptr));
    if (!mapping)
        throw std::runtime_error("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    // The mapping is one flat array with perCode entries for each keycode. With a first keycode of
    // 8 and 7 entries per code, index 30 reads syms[210] and gives keycode 38. Only the first
    // entry is compared, the one without modifiers, because key() presses none.
    for (int code = 0; code < count; ++code) {
        if (syms[code * perCode] == keysym)
            return static_cast<xcb_keycode_t>(setup->min_keycode + code);
    }
    throw std::runtime_error("no key gives keysym " + std::to_string(keysym));
}

void XSession::key(unsigned keysym)
{
    const xcb_keycode_t code = keycodeOf(keysym);
    fakeInput(XCB_KEY_PRESS, code);
    fakeInput(XCB_KEY_RELEASE, code);
    xcb_flush(m_connection);
}

void XSession::sync()
{
    // The server handles a client's requests in order, so the answer to this small query shows
    // that the earlier ones are done. The answer itself is not needed.
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// The caller must free the event. The queue is looked at before the clock, so an event already
// received is returned even after the deadline.
xcb_generic_event_t* XSession::nextEvent(double deadlineUs)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            return event;
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("the X connection broke");
        const double left = deadlineUs - Measure::nowUs();
        if (left <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // Rounded up to whole milliseconds: 300 µs left becomes 1 ms, where 0 would make the loop
        // spin. A timeout or an interrupted poll just goes round again.
        poll(&fd, 1, static_cast<int>(left / 1000) + 1);
    }
}

double XSession::waitForDamage(xcb_window_t window, const WindowRect& rect, double timeoutMs, double* firstUs)
{
    const double deadline = Measure::nowUs() + timeoutMs * 1000;
    if (firstUs)
        *firstUs = -1;
    while (xcb_generic_event_t* event = nextEvent(deadline)) {
        // Taken before the event is examined, so the checks do not add to the measured time.
        const double at = Measure::nowUs();
        const auto owned = reply(event);
        // The top bit marks events sent by another client and is masked off before comparing.
        if ((event->response_type & 0x7f) != m_damageEvent + XCB_DAMAGE_NOTIFY)
            continue;
        const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        if (damage->drawable != window)
            continue;
        if (firstUs && *firstUs < 0)
            *firstUs = at;
        if (rect.intersects(damage->area.x, damage->area.y, damage->area.width, damage->area.height))
            return at;
    }
    return -1;
}

// Each drawing of the window moves the end of the quiet time: with quietMs 50, a drawing at 30 ms
// moves it from 50 to 80 ms. Reaching timeoutMs returns in the same way, without telling the
// caller.
void XSession::waitForQuiet(xcb_window_t window, double quietMs, double timeoutMs)
{
    const double deadline = Measure::nowUs() + timeoutMs * 1000;
    double quietUntil = Measure::nowUs() + quietMs * 1000;
    while (Measure::nowUs() < quietUntil && Measure::nowUs() < deadline) {
        xcb_generic_event_t* event = nextEvent(std::min(quietUntil, deadline));
        if (!event)
            continue;
        const auto owned = reply(event);
        if ((event->response_type & 0x7f) == m_damageEvent + XCB_DAMAGE_NOTIFY &&
            reinterpret_cast<const xcb_damage_notify_event_t*>(event)->drawable == window)
            quietUntil = Measure::nowUs() + quietMs * 1000;
    }
}

void XSession::printDamage(xcb_window_t window, double quietMs)
{
    const double start = Measure::nowUs();
    double quietUntil = start + quietMs * 1000;
    while (xcb_generic_event_t* event = nextEvent(quietUntil)) {
        const auto owned = reply(event);
        if ((event->response_type & 0x7f) != m_damageEvent + XCB_DAMAGE_NOTIFY)
            continue;
        const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        if (damage->drawable != window)
            continue;
        std::fprintf(stderr, "  %8.2f ms: %dx%d+%d+%d", (Measure::nowUs() - start) / 1000, damage->area.width,
                     damage->area.height, damage->area.x, damage->area.y);
        // Each rectangle restarts the quiet time, and there is no limit on the whole wait.
        quietUntil = Measure::nowUs() + quietMs * 1000;
    }
    std::fprintf(stderr, "\n");
}
