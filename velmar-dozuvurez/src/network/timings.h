// Every time limit of the network service in one place, so tests can
// shorten them; the service reads them when it starts.
#pragma once

#include <chrono>

namespace velmar_dozuvurez::network {

struct Timings {
    std::chrono::milliseconds tick{2000};
    std::chrono::milliseconds request_expiry{120000};  // an unanswered offer is declined after this
    std::chrono::milliseconds stall{180000};           // a transfer without progress is stopped after this
    std::chrono::milliseconds body_piece{60000};       // the longest wait for the next piece of a file
    std::chrono::milliseconds prepare{120000};         // the receiver's answer to an offer
    std::chrono::milliseconds upload{3600000};         // one whole upload
    std::chrono::milliseconds cancel{3000};            // the cancel request after a failed upload
    std::chrono::milliseconds report{500};             // at most about two progress updates a second
    std::chrono::milliseconds stop_server{3000};
    std::chrono::milliseconds stop_tasks{4000};
    std::chrono::milliseconds stop_discovery{2000};
};

Timings timings();
// For tests and the test driver.
void set_timings(const Timings& t);

}  // namespace velmar_dozuvurez::network
