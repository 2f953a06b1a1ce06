// A clipboard manager for the tests, that keeps a copy only by freedesktop.org's clipboard manager
// protocol and by no other way: it owns CLIPBOARD_MANAGER, and when a program converts that
// selection to SAVE_TARGETS it converts the CLIPBOARD selection to the targets named (to every
// target the owner lists, when none are named) through MULTIPLE, keeps them, and answers the
// request. Once the requesting program's window is gone, it takes the CLIPBOARD selection and
// serves what it kept. It never reads the clipboard on its own, so a copy outlives its program here
// only when that program asked for it to be saved.
//
// Prints "ready" on standard output once it owns CLIPBOARD_MANAGER; "saved N" after a save and
// "serving" once it owns CLIPBOARD (for the test's log). Ends when it loses CLIPBOARD_MANAGER or is
// killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Kept {
    Atom type = None;
    int format = 8;
    std::string bytes;
};

struct Manager {
    Display* display = nullptr;
    Window window = None;
    Atom clipboard = None;
    Atom manager = None;
    Atom save_targets = None;
    Atom targets = None;
    Atom multiple = None;
    Atom timestamp = None;
    Atom atom_pair = None;
    Atom incr = None;
    Atom null_type = None;
    Atom listed = None;  // where the owner's TARGETS arrive
    Atom pairs = None;   // the MULTIPLE request's target and property pairs

    // The save in progress, or the last one.
    Window requestor = None;
    Atom request_property = None;
    Time request_time = CurrentTime;
    std::vector<Atom> wanted;
    std::map<Atom, Kept> kept;
    bool serving = false;
};

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

bool read_property(Display* display, Window window, Atom property, Kept& out) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x7fffffff, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success ||
        type == None) {
        return false;
    }
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    out.type = type;
    out.format = format;
    out.bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    XFree(data);
    return true;
}

std::vector<Atom> atoms_of(const Kept& value) {
    std::vector<Atom> list;
    if (value.format != 32) return list;
    const auto* longs = reinterpret_cast<const long*>(value.bytes.data());
    for (std::size_t i = 0; i < value.bytes.size() / sizeof(long); ++i) {
        list.push_back(static_cast<Atom>(longs[i]));
    }
    return list;
}

void notify(Manager& m, Window requestor, Atom selection, Atom target, Atom property, Time time) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = m.display;
    reply.xselection.requestor = requestor;
    reply.xselection.selection = selection;
    reply.xselection.target = target;
    reply.xselection.property = property;
    reply.xselection.time = time;
    XSendEvent(m.display, requestor, False, NoEventMask, &reply);
    XFlush(m.display);
}

// The save is over: the requestor hears whether it succeeded (its property, or None).
void answer_save(Manager& m, bool saved) {
    if (m.requestor == None) return;
    const Atom property = m.request_property != None ? m.request_property : m.save_targets;
    if (saved) {
        XChangeProperty(m.display, m.requestor, property, m.null_type, 32, PropModeReplace, nullptr,
                        0);
    }
    notify(m, m.requestor, m.manager, m.save_targets, saved ? property : None, m.request_time);
    std::printf("saved %zu\n", saved ? m.kept.size() : 0);
    std::fflush(stdout);
}

// Asks the clipboard's owner for every wanted target at once.
void convert_wanted(Manager& m) {
    std::vector<long> pairs;
    for (std::size_t i = 0; i < m.wanted.size(); ++i) {
        const Atom target = m.wanted[i];
        if (target == m.targets || target == m.multiple || target == m.timestamp ||
            target == m.save_targets || target == None) {
            continue;
        }
        const std::string name = "CORVANE_KEPT_" + std::to_string(i);
        pairs.push_back(static_cast<long>(target));
        pairs.push_back(static_cast<long>(atom(m.display, name.c_str())));
    }
    if (pairs.empty()) {
        answer_save(m, false);
        return;
    }
    XChangeProperty(m.display, m.window, m.pairs, m.atom_pair, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    XConvertSelection(m.display, m.clipboard, m.multiple, m.pairs, m.window, m.request_time);
    XFlush(m.display);
}

void on_save_request(Manager& m, const XSelectionRequestEvent& request) {
    m.requestor = request.requestor;
    m.request_property = request.property;
    m.request_time = request.time;
    m.kept.clear();
    m.serving = false;
    // Its window's end is the program's end: then the copy is served from here.
    XSelectInput(m.display, m.requestor, StructureNotifyMask);
    Kept named;
    if (request.property != None &&
        read_property(m.display, request.requestor, request.property, named)) {
        m.wanted = atoms_of(named);
        convert_wanted(m);
        return;
    }
    // No targets named: every target the owner has.
    XConvertSelection(m.display, m.clipboard, m.targets, m.listed, m.window, m.request_time);
    XFlush(m.display);
}

void on_converted(Manager& m, const XSelectionEvent& event) {
    if (event.selection != m.clipboard || m.requestor == None) return;
    if (event.target == m.targets) {
        Kept listed;
        if (event.property == None || !read_property(m.display, m.window, m.listed, listed)) {
            answer_save(m, false);
            return;
        }
        XDeleteProperty(m.display, m.window, m.listed);
        m.wanted = atoms_of(listed);
        convert_wanted(m);
        return;
    }
    if (event.target != m.multiple) return;
    Kept pairs;
    if (event.property == None || !read_property(m.display, m.window, m.pairs, pairs)) {
        answer_save(m, false);
        return;
    }
    const std::vector<Atom> list = atoms_of(pairs);
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        Kept value;
        // A target the owner could not give has its property set to None in the list.
        if (list[i + 1] == None) continue;
        if (read_property(m.display, m.window, list[i + 1], value) && value.type != m.incr) {
            m.kept[list[i]] = value;
        }
        XDeleteProperty(m.display, m.window, list[i + 1]);
    }
    XDeleteProperty(m.display, m.window, m.pairs);
    answer_save(m, !m.kept.empty());
}

void take_clipboard(Manager& m) {
    if (m.kept.empty() || m.serving) return;
    XSetSelectionOwner(m.display, m.clipboard, m.window, CurrentTime);
    m.serving = XGetSelectionOwner(m.display, m.clipboard) == m.window;
    if (m.serving) {
        std::printf("serving\n");
        std::fflush(stdout);
    }
}

void serve(Manager& m, const XSelectionRequestEvent& request) {
    const Atom property = request.property != None ? request.property : request.target;
    bool given = false;
    if (request.selection == m.manager) {
        if (request.target == m.save_targets) {
            on_save_request(m, request);
            return;
        }
        if (request.target == m.targets) {
            long list[] = {static_cast<long>(m.targets), static_cast<long>(m.save_targets)};
            XChangeProperty(m.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list), 2);
            given = true;
        }
    } else if (request.selection == m.clipboard && m.serving) {
        if (request.target == m.targets) {
            std::vector<long> list = {static_cast<long>(m.targets)};
            for (const auto& [target, value] : m.kept) list.push_back(static_cast<long>(target));
            XChangeProperty(m.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list.data()),
                            static_cast<int>(list.size()));
            given = true;
        } else if (const auto found = m.kept.find(request.target); found != m.kept.end()) {
            const Kept& value = found->second;
            const std::size_t unit =
                value.format == 32 ? sizeof(long) : static_cast<std::size_t>(value.format / 8);
            XChangeProperty(m.display, request.requestor, property, value.type, value.format,
                            PropModeReplace,
                            reinterpret_cast<unsigned char*>(const_cast<char*>(value.bytes.data())),
                            static_cast<int>(value.bytes.size() / unit));
            given = true;
        }
    }
    notify(m, request.requestor, request.selection, request.target, given ? property : None,
           request.time);
}

}  // namespace

int main() {
    Manager m;
    m.display = XOpenDisplay(nullptr);
    if (m.display == nullptr) {
        std::fprintf(stderr, "clipboard manager: no display\n");
        return 1;
    }
    m.window = XCreateSimpleWindow(m.display, DefaultRootWindow(m.display), 0, 0, 1, 1, 0, 0, 0);
    m.clipboard = atom(m.display, "CLIPBOARD");
    m.manager = atom(m.display, "CLIPBOARD_MANAGER");
    m.save_targets = atom(m.display, "SAVE_TARGETS");
    m.targets = atom(m.display, "TARGETS");
    m.multiple = atom(m.display, "MULTIPLE");
    m.timestamp = atom(m.display, "TIMESTAMP");
    m.atom_pair = atom(m.display, "ATOM_PAIR");
    m.incr = atom(m.display, "INCR");
    m.null_type = atom(m.display, "NULL");
    m.listed = atom(m.display, "CORVANE_LISTED");
    m.pairs = atom(m.display, "CORVANE_PAIRS");
    if (XGetSelectionOwner(m.display, m.manager) != None) {
        std::fprintf(stderr, "clipboard manager: another one runs\n");
        return 1;
    }
    XSetSelectionOwner(m.display, m.manager, m.window, CurrentTime);
    if (XGetSelectionOwner(m.display, m.manager) != m.window) {
        std::fprintf(stderr, "clipboard manager: CLIPBOARD_MANAGER not taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(m.display, &event);
        switch (event.type) {
            case SelectionRequest:
                serve(m, event.xselectionrequest);
                break;
            case SelectionNotify:
                on_converted(m, event.xselection);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection == m.manager) return 0;
                // Another program copied: what was kept is no longer the clipboard.
                m.serving = false;
                m.kept.clear();
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == m.requestor) {
                    m.requestor = None;
                    take_clipboard(m);
                }
                break;
            default:
                break;
        }
    }
}
