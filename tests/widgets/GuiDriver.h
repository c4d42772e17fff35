#ifndef QUILLFEN_TESTS_WIDGETS_GUIDRIVER_H
#define QUILLFEN_TESTS_WIDGETS_GUIDRIVER_H

// Drives windows with real input under X (XTest through wxUIActionSimulator) and waits for
// what each step causes: the press, release or motion handled, the window painted, the
// queued events delivered. Nothing here waits for a fixed time; every wait has a generous
// time-out that fails the test, since a loaded machine can be slow but never that slow.

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/settings.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/window.h>

const long kGuiTimeoutMs = 30000;

// Runs the event loop until done() holds or timeoutMs passed; returns done().
inline bool SpinUntil(const std::function<bool()>& done, long timeoutMs = kGuiTimeoutMs) {
    wxStopWatch watch;
    for (;;) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        if (done()) return true;
        if (watch.Time() > timeoutMs) return false;
        wxMilliSleep(5);  // poll interval, not a wait for anything in particular
    }
}

// Input and paint events the application has handled, counted as they pass through the
// toolkit's event processing.
class SeenEvents : public wxEventFilter {
public:
    static SeenEvents& Get() {
        // Installed once and kept for the whole program (filters outlive every window).
        static SeenEvents* seen = new SeenEvents;
        return *seen;
    }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN) {
            ++presses;
        } else if (type == wxEVT_LEFT_DCLICK) {
            ++presses;
            ++doubleClicks;
        } else if (type == wxEVT_LEFT_UP) {
            ++releases;
        } else if (type == wxEVT_MOTION) {
            if (wxWindow* window = dynamic_cast<wxWindow*>(event.GetEventObject())) {
                lastMotion = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
                ++motions;
            }
        } else if (type == wxEVT_MOUSEWHEEL) {
            ++wheels;
        } else if (type == wxEVT_CHAR) {
            ++chars;
        } else if (type == wxEVT_PAINT) {
            if (wxWindow* window = dynamic_cast<wxWindow*>(event.GetEventObject())) painted.insert(window);
        } else if (type == wxEVT_DESTROY) {
            painted.erase(dynamic_cast<wxWindow*>(event.GetEventObject()));
        }
        return Event_Skip;
    }

    // The window or one of its children has been painted since it was created.
    bool Painted(wxWindow* window) const {
        for (wxWindow* seen : painted)
            for (wxWindow* w = seen; w; w = w->GetParent())
                if (w == window) return true;
        return false;
    }

    long presses = 0, doubleClicks = 0, releases = 0, motions = 0, wheels = 0, chars = 0;
    wxPoint lastMotion;

private:
    SeenEvents() { wxEvtHandler::AddFilter(this); }
    std::set<wxWindow*> painted;
};

// Waits until the window is mapped and the X server has had it painted, so it sits at its
// final place and size and receives input.
inline bool WaitShown(wxWindow* window) {
    SeenEvents& seen = SeenEvents::Get();
    return SpinUntil([&] { return window->IsShownOnScreen() && seen.Painted(window); });
}

// Waits until everything queued on the handler before this call has been delivered (a
// marker queued behind it has run).
inline bool Settle(wxEvtHandler* handler) {
    auto ran = std::make_shared<bool>(false);
    handler->CallAfter([ran] { *ran = true; });
    return SpinUntil([ran] { return *ran; });
}

// Destroys a window and waits until the toolkit has deleted it.
inline bool DestroyAndWait(wxWindow* window) {
    if (!window) return true;
    wxWeakRef<wxWindow> alive(window);
    window->Destroy();
    return SpinUntil([&] { return !alive; });
}

// Two calls into the toolkit's GDK, looked up in the running process (it is loaded; its
// headers are not needed for two calls).
struct GdkCalls {
    static const GdkCalls& Get() {
        static const GdkCalls calls;
        return calls;
    }
    void (*setDoubleClickTime)(void*, unsigned) = nullptr;
    void (*sync)(void*) = nullptr;
    void* (*defaultDisplay)() = nullptr;
    void* (*rootWindow)() = nullptr;
    void* (*pixbufFromWindow)(void*, int, int, int, int) = nullptr;
    unsigned char* (*pixbufPixels)(void*) = nullptr;
    int (*pixbufRowstride)(void*) = nullptr;
    int (*pixbufChannels)(void*) = nullptr;
    void (*unref)(void*) = nullptr;
    // The X display under GDK and XTest's button press, for wheel notches (buttons 4 and 5),
    // which the toolkit's input simulator does not send.
    void* (*xDisplay)(void*) = nullptr;
    int (*fakeButton)(void*, unsigned, int, unsigned long) = nullptr;
    int (*flush)(void*) = nullptr;

private:
    GdkCalls() {
        setDoubleClickTime = reinterpret_cast<void (*)(void*, unsigned)>(
            dlsym(RTLD_DEFAULT, "gdk_display_set_double_click_time"));
        sync = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_display_sync"));
        defaultDisplay = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
        rootWindow = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "gdk_get_default_root_window"));
        pixbufFromWindow = reinterpret_cast<void* (*)(void*, int, int, int, int)>(
            dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_from_window"));
        pixbufPixels = reinterpret_cast<unsigned char* (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_pixels"));
        pixbufRowstride = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_rowstride"));
        pixbufChannels = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_n_channels"));
        unref = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "g_object_unref"));
        xDisplay = reinterpret_cast<void* (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_x11_display_get_xdisplay"));
        fakeButton = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
        flush = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_DEFAULT, "XFlush"));
    }
};

// Returns once the X server has carried out everything the program asked of it (for
// screenshots taken by another program).
inline void SyncWithServer() {
    const GdkCalls& gdk = GdkCalls::Get();
    if (gdk.sync && gdk.defaultDisplay && gdk.defaultDisplay()) gdk.sync(gdk.defaultDisplay());
    else ADD_FAILURE() << "cannot synchronise with the X server";
}

// What the X server shows in an area of the screen, read afresh (a screen drawing context
// may hand back what it read before).
inline wxImage ReadScreen(const wxRect& area) {
    SyncWithServer();
    const GdkCalls& gdk = GdkCalls::Get();
    wxImage image;
    if (!gdk.rootWindow || !gdk.pixbufFromWindow || !gdk.pixbufPixels || !gdk.pixbufRowstride ||
        !gdk.pixbufChannels || !gdk.unref) {
        ADD_FAILURE() << "cannot read the screen";
        return image;
    }
    void* pixbuf = gdk.pixbufFromWindow(gdk.rootWindow(), area.x, area.y, area.width, area.height);
    if (!pixbuf) return image;
    image.Create(area.width, area.height);
    const unsigned char* pixels = gdk.pixbufPixels(pixbuf);
    const int rowstride = gdk.pixbufRowstride(pixbuf), channels = gdk.pixbufChannels(pixbuf);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const unsigned char* p = pixels + y * rowstride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    gdk.unref(pixbuf);
    return image;
}

// The toolkit turns a press that follows the previous one at the same spot within the
// double-click time into a double-click. Tests decide that pairing themselves instead of
// waiting the time out: ordinary presses are never paired, the second press of a
// double-click always is.
class ClickPairing {
public:
    static void Pair(bool paired) {
        // Never pairing: no press comes before the previous one. Pairing: a minute, far
        // longer than the two presses of one double-click take even on a loaded machine.
        Set(paired ? 60000u : 0u);
    }
    static void Restore() { Set(static_cast<unsigned>(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC))); }

private:
    static void Set(unsigned ms) {
        const GdkCalls& gdk = GdkCalls::Get();
        if (gdk.setDoubleClickTime && gdk.defaultDisplay && gdk.defaultDisplay())
            gdk.setDoubleClickTime(gdk.defaultDisplay(), ms);
        else
            ADD_FAILURE() << "the toolkit's double-click time cannot be set";
    }
};

// Real key presses, to the window that has the keyboard focus.
class Keyboard {
public:
    // A key that types a character or moves (arrows, Home), with modifiers (wxMOD_*);
    // returns once the focused window has handled its character event.
    void Press(int keycode, int modifiers = wxMOD_NONE) {
        const long before = seen.chars;
        simulator.Char(keycode, modifiers);
        EXPECT_TRUE(SpinUntil([&] { return seen.chars > before; })) << "the key " << keycode << " was not handled";
    }

private:
    SeenEvents& seen = SeenEvents::Get();
    wxUIActionSimulator simulator;
};

class Mouse {
public:
    ~Mouse() { ClickPairing::Restore(); }

    // Moves the pointer; returns once the X server has it there and, while a button is
    // held (a drag), once the window under the grab has handled the motion.
    void MoveTo(wxWindow* window, int x, int y) {
        const wxPoint target = window->ClientToScreen(wxPoint(x, y));
        if (wxGetMouseState().GetPosition() == target) return;  // no motion to wait for
        const long before = seen.motions;
        simulator.MouseMove(target);
        EXPECT_TRUE(SpinUntil([&] { return wxGetMouseState().GetPosition() == target; }))
            << "the pointer did not reach " << x << ", " << y;
        if (wxGetMouseState().LeftIsDown()) {
            EXPECT_TRUE(SpinUntil([&] { return seen.motions > before && seen.lastMotion == target; }))
                << "the motion to " << x << ", " << y << " was not handled";
        }
    }
    void Press() {
        const long before = seen.presses;
        ClickPairing::Pair(false);
        simulator.MouseDown();
        EXPECT_TRUE(SpinUntil([&] { return seen.presses > before; })) << "the press was not handled";
    }
    void Release() {
        const long before = seen.releases;
        simulator.MouseUp();
        EXPECT_TRUE(SpinUntil([&] { return seen.releases > before; })) << "the release was not handled";
    }
    void Click(wxWindow* window, int x, int y) {
        MoveTo(window, x, y);
        ClickHere(false);
    }
    void DoubleClick(wxWindow* window, int x, int y) {
        MoveTo(window, x, y);
        ClickHere(false);
        ClickPairedWithTheLast();
    }
    // A click at the pointer that the toolkit pairs with the previous press into a
    // double-click, however long ago that press was.
    void ClickPairedWithTheLast() {
        const long before = seen.doubleClicks;
        ClickHere(true);
        EXPECT_GT(seen.doubleClicks, before) << "the second press was not a double-click";
    }
    // Wheel notches at a point of the window: positive rolls away from the user (up).
    // Returns once the toolkit has handled them.
    void Wheel(wxWindow* window, int x, int y, int notches) {
        MoveTo(window, x, y);
        const GdkCalls& gdk = GdkCalls::Get();
        void* display = gdk.xDisplay && gdk.defaultDisplay ? gdk.xDisplay(gdk.defaultDisplay()) : nullptr;
        if (!display || !gdk.fakeButton || !gdk.flush) {
            ADD_FAILURE() << "cannot send wheel notches";
            return;
        }
        const long before = seen.wheels;
        const unsigned button = notches > 0 ? 4 : 5;
        const int count = notches > 0 ? notches : -notches;
        for (int i = 0; i < count; ++i) {
            gdk.fakeButton(display, button, 1, 0);
            gdk.fakeButton(display, button, 0, 0);
        }
        gdk.flush(display);
        EXPECT_TRUE(SpinUntil([&] { return seen.wheels >= before + count; })) << "the wheel was not handled";
    }
    // Press at one point, move to the other in one motion, release there.
    void Drag(wxWindow* window, int x0, int y0, int x1, int y1) {
        MoveTo(window, x0, y0);
        Press();
        MoveTo(window, x1, y1);
        Release();
    }

private:
    // Press and release sent together, as a quick click arrives. The pairing is set anew for
    // every press: the toolkit resets it from its settings when it creates them.
    void ClickHere(bool pairedWithTheLast) {
        const long pressed = seen.presses, released = seen.releases;
        ClickPairing::Pair(pairedWithTheLast);
        simulator.MouseDown();
        simulator.MouseUp();
        EXPECT_TRUE(SpinUntil([&] { return seen.presses > pressed && seen.releases > released; }))
            << "the click was not handled";
    }

    SeenEvents& seen = SeenEvents::Get();
    wxUIActionSimulator simulator;
};

#endif
