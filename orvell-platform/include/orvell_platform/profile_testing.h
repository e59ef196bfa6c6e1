// For tests: the platform's reading of the machine's model made again.
#pragma once

namespace orvell_platform::testing {

// Forgets the profile current() read, so that its next call reads the model
// file again: for a mocked board that puts another machine under a running
// test program (and takes it away).
void forget_current() noexcept;

}  // namespace orvell_platform::testing
