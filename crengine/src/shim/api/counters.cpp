// Process-wide counters: the node storage budget and the traffic of the
// engine's cache files, and the layout phase totals.
#include <time.h>

#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

namespace {

// Running totals for the whole process, shared by all views: the note_ functions add to them, the
// get_ functions copy them out, and the reset_ functions start them again from zero.
NodeStorageTraffic g_traffic{};
RenderPhases g_phases{};
std::uint32_t g_budget = 4194304;

}  // namespace

// Monotonic time, so differences between two readings are not disturbed by changes to the wall
// clock. Fractions are cut off: 2 s and 1500 ns give 2000001.
std::uint64_t steady_micros() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    std::uint64_t ns = std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
    return ns / 1000;
}

// Zero restores the default of 4 MiB. Both bounds are inclusive: 1048576 is taken, while 1048575
// is logged and leaves the budget as it was.
void set_node_storage_size(std::uint32_t bytes) {
    if (bytes == 0) {
        g_budget = 4194304;
        return;
    }
    if (bytes < 1048576u || bytes > 2147483646u) {
        char line[160];
        std::snprintf(line, sizeof line, "CRE: setNodeStorageSize(%u): out of range (%u..%u), keeping %u", bytes,
                      1048576u, 2147483646u, g_budget);
        orvell_platform_linux::log::say(line);
        return;
    }
    g_budget = bytes;
}

std::uint32_t node_storage_size() { return g_budget; }

void note_storage_write(std::uint32_t bytes, std::uint64_t micros) {
    g_traffic.writes += 1;
    g_traffic.writeBytes += bytes;
    g_traffic.writeMicros += micros;
}

void note_storage_read(std::uint32_t bytes, std::uint64_t micros) {
    g_traffic.reads += 1;
    g_traffic.readBytes += bytes;
    g_traffic.readMicros += micros;
}

void get_storage_traffic(NodeStorageTraffic* out) {
    if (out) *out = g_traffic;
}

void reset_storage_traffic() { g_traffic = NodeStorageTraffic{}; }

// Only phase 2 also counts its calls; an unknown phase number is ignored.
void note_render_phase(int phase, std::uint64_t micros) {
    switch (phase) {
        case 0:
            g_phases.stylesMicros += micros;
            break;
        case 1:
            g_phases.methodsMicros += micros;
            break;
        case 2:
            g_phases.formatCount += 1;
            g_phases.formatMicros += micros;
            break;
        case 3:
            g_phases.pagesMicros += micros;
            break;
        default:
            break;
    }
}

void get_render_phases(RenderPhases* out) {
    if (!out) return;
    *out = g_phases;
    // Read from MuPDF's side at the time of the call and put only in the copy, so g_phases never
    // holds it.
    out->pageTextRuns = mu_text_runs();
}

void reset_render_phases() { g_phases = RenderPhases{}; }

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

// The totals are copied before they are cleared, so a caller that resets each time gets the
// traffic since its last reset. A null out with reset set only clears. The view receives the error
// state; the numbers are not its own.
int cre_storage_traffic(cre_view* v, NodeStorageTraffic* out, int reset) {
    if (!v) return record(nullptr, CRE_ERR_ARG, "no view");
    enter(v);
    get_storage_traffic(out);
    if (reset) reset_storage_traffic();
    return 0;
}

int cre_render_phases(cre_view* v, RenderPhases* out, int reset) {
    if (!v) return record(nullptr, CRE_ERR_ARG, "no view");
    enter(v);
    get_render_phases(out);
    if (reset) reset_render_phases();
    return 0;
}

}  // extern "C"
