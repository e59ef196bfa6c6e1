// The run time's wake-ups, inside the library: the channel a Notifier's
// ticket is, and the one wait on it.
#pragma once

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include <memory>

#include "dozuvurez/util/rt.h"

namespace dozuvurez::rt::detail {

// One wake-up for whoever waits on it: a channel that is never sent on and
// closed exactly once. Waiting on a closed one returns at once.
using WakeChannelBase = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
struct WakeChannel : WakeChannelBase {
    using WakeChannelBase::WakeChannelBase;
};

// Waits until the ticket's notifier fires. A cancelled wait throws, so the
// cancelled coroutine ends there instead of going on as if woken.
Task<void> wait_ticket(std::shared_ptr<WakeChannel> ticket);

}  // namespace dozuvurez::rt::detail
