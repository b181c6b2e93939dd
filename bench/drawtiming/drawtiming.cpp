// Times how long a program takes to draw its window on a real X server, the
// way a person sees it: from the moment the program is started to the first
// drawing into its top-level window, taken from the server's own events
// (DAMAGE), not from the program and not by polling.
//
//   drawtiming [--runs N] [--settle MS] [--timeout S] PROGRAM...
//
// Each PROGRAM is one argument, the program's path and its arguments separated
// by blanks. The programs are started in turn, A B C A B C ..., so that all of
// them meet the same load; each is ended (SIGTERM) once its window has settled.
// For each start the tool reports when the window was mapped, when it was
// first drawn and when its last drawing came before it stayed unchanged for
// --settle ms (a window filled in after its first drawing shows there), then
// the medians of every program and their ratios to the last program's (give
// the bare window last to compare with it).
//
// Run it under a display with a window manager, e.g.
//   Xvfb :61 -screen 0 1366x768x24 & DISPLAY=:61 openbox &
//   DISPLAY=:61 bench/drawtiming --runs 20 "bin/ケルボラ" "bench/barewindow"
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

xcb_extension_t damageExtension = {"DAMAGE", 0};

constexpr uint8_t DamageQueryVersion = 0;
constexpr uint8_t DamageCreate = 1;
constexpr uint8_t ReportRawRectangles = 0;

struct DamageQueryVersionRequest
{
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t clientMajor;
    uint32_t clientMinor;
};

struct DamageCreateRequest
{
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

struct DamageNotifyEvent
{
    uint8_t responseType;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
    uint32_t damage;
    uint32_t timestamp;
    xcb_rectangle_t area;
    xcb_rectangle_t geometry;
};

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

template<typename Request>
unsigned sendDamageRequest(xcb_connection_t *c, Request &request, uint8_t minor, bool isVoid)
{
    const xcb_protocol_request_t proto = {1, &damageExtension, minor, uint8_t(isVoid ? 1 : 0)};
    iovec parts[3];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof request;
    return xcb_send_request(c, isVoid ? 0 : int(XCB_REQUEST_CHECKED), parts + 2, &proto);
}

bool initDamage(xcb_connection_t *c, uint8_t *firstEvent)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &damageExtension);
    if (!ext || !ext->present)
        return false;
    *firstEvent = ext->first_event;
    DamageQueryVersionRequest q{0, 0, 0, 1, 1};
    const unsigned seq = sendDamageRequest(c, q, DamageQueryVersion, false);
    xcb_generic_error_t *error = nullptr;
    void *reply = xcb_wait_for_reply(c, seq, &error);
    const bool ok = reply && !error;
    free(reply);
    free(error);
    return ok;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

std::optional<uint32_t> windowPid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> pid;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
        pid = *static_cast<uint32_t *>(xcb_get_property_value(r));
    free(r);
    return pid;
}

std::vector<std::string> splitCommand(const std::string &command)
{
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

struct Timing
{
    double mapped = -1;
    double firstDrawn = -1;
    double settled = -1;
};

struct Options
{
    int runs = 20;
    double settleMs = 400;
    double timeoutMs = 15000;
    std::vector<std::string> programs;
};

class Watcher
{
public:
    Watcher(xcb_connection_t *c, xcb_window_t root, uint8_t damageEvent)
        : m_c(c), m_damageEvent(damageEvent), m_pidAtom(atom(c, "_NET_WM_PID"))
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }

    std::optional<Timing> time(const std::string &command, const Options &options)
    {
        drain();
        m_owned.clear();
        const std::vector<std::string> words = splitCommand(command);
        std::vector<char *> argv;
        for (const std::string &w : words)
            argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);

        Timing t;
        const double start = nowMs();
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", argv[0], strerror(errno));
            return std::nullopt;
        }
        m_pid = uint32_t(pid);
        double lastDrawn = -1;
        bool exited = false;
        for (;;) {
            const double now = nowMs();
            if (now - start > options.timeoutMs)
                break;
            if (lastDrawn >= 0 && now - lastDrawn >= options.settleMs)
                break;
            double wait = options.timeoutMs - (now - start);
            if (lastDrawn >= 0)
                wait = std::min(wait, options.settleMs - (now - lastDrawn));
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1, std::max(1, int(wait)));
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                const double at = nowMs() - start;
                handle(e, at, t, lastDrawn);
                free(e);
            }
            if (xcb_connection_has_error(m_c))
                return std::nullopt;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
        }
        if (lastDrawn >= 0)
            t.settled = lastDrawn - start;
        if (!exited) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (t.firstDrawn < 0) {
            std::fprintf(stderr, "%s: no drawing seen%s\n", argv[0], exited ? " (it ended)" : "");
            return std::nullopt;
        }
        return t;
    }

private:
    // A window is the program's when it carries the program's _NET_WM_PID;
    // the window manager's frames and the program's unmapped helper windows
    // never count, as the latter are never drawn.
    bool owned(xcb_window_t w)
    {
        auto it = m_owned.find(w);
        if (it != m_owned.end())
            return it->second;
        const std::optional<uint32_t> pid = windowPid(m_c, w, m_pidAtom);
        if (!pid)
            return false; // not set yet: ask again at the next event
        return m_owned[w] = *pid == m_pid;
    }

    void handle(xcb_generic_event_t *e, double at, Timing &t, double &lastDrawn)
    {
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto *create = reinterpret_cast<xcb_create_notify_event_t *>(e);
            if (create->override_redirect)
                return;
            // Every new top-level window is watched from its creation on, so
            // that no drawing can come before the watch.
            DamageCreateRequest r{0, 0, 0, xcb_generate_id(m_c), create->window, ReportRawRectangles, {0, 0, 0}};
            sendDamageRequest(m_c, r, DamageCreate, true);
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_c, create->window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(m_c);
        } else if (type == XCB_MAP_NOTIFY) {
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(e);
            if (t.mapped < 0 && map->event == map->window && owned(map->window))
                t.mapped = at;
        } else if (type == m_damageEvent) {
            auto *damage = reinterpret_cast<DamageNotifyEvent *>(e);
            if (!owned(damage->drawable))
                return;
            if (t.firstDrawn < 0)
                t.firstDrawn = at;
            lastDrawn = nowMs();
        }
    }

    void drain()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c))
            free(e);
    }

    xcb_connection_t *m_c;
    uint8_t m_damageEvent;
    xcb_atom_t m_pidAtom;
    uint32_t m_pid = 0;
    std::map<xcb_window_t, bool> m_owned;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void usage()
{
    std::fprintf(stderr, "usage: drawtiming [--runs N] [--settle MS] [--timeout S] PROGRAM...\n");
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--runs" || a == "--settle" || a == "--timeout") && i + 1 < argc) {
            const double value = std::atof(argv[++i]);
            if (a == "--runs")
                options.runs = std::max(1, int(value));
            else if (a == "--settle")
                options.settleMs = value;
            else
                options.timeoutMs = value * 1000;
        } else if (a.rfind("--", 0) == 0) {
            usage();
            return 2;
        } else {
            options.programs.push_back(a);
        }
    }
    if (options.programs.empty()) {
        usage();
        return 2;
    }

    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "drawtiming: no X display (set DISPLAY)\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    uint8_t damageEvent = 0;
    if (!initDamage(c, &damageEvent)) {
        std::fprintf(stderr, "drawtiming: the X server has no DAMAGE extension\n");
        return 1;
    }
    Watcher watcher(c, it.data->root, damageEvent);

    std::vector<std::vector<Timing>> timings(options.programs.size());
    std::printf("run\tprogram\tmapped_ms\tfirst_drawn_ms\tsettled_ms\n");
    for (int run = 1; run <= options.runs; ++run) {
        for (size_t p = 0; p < options.programs.size(); ++p) {
            const std::optional<Timing> t = watcher.time(options.programs[p], options);
            if (!t)
                continue;
            timings[p].push_back(*t);
            std::printf("%d\t%s\t%.1f\t%.1f\t%.1f\n", run, options.programs[p].c_str(), t->mapped, t->firstDrawn,
                        t->settled);
            std::fflush(stdout);
        }
    }

    std::printf("\nmedians (ms) over the runs; ratio = first drawing / the last program's first drawing\n");
    const auto firstOf = [](const std::vector<Timing> &ts) {
        std::vector<double> v;
        for (const Timing &t : ts)
            v.push_back(t.firstDrawn);
        return median(v);
    };
    const double reference = firstOf(timings.back());
    for (size_t p = 0; p < options.programs.size(); ++p) {
        std::vector<double> mapped, settled;
        for (const Timing &t : timings[p]) {
            mapped.push_back(t.mapped);
            settled.push_back(t.settled);
        }
        const double first = firstOf(timings[p]);
        std::printf("%s: n=%zu mapped %.1f first drawn %.1f settled %.1f ratio %.2f\n", options.programs[p].c_str(),
                    timings[p].size(), median(mapped), first, median(settled), reference > 0 ? first / reference : 0);
    }
    xcb_disconnect(c);
    return 0;
}
