// Identities the tests share: making an RSA key takes a while, so each test
// program makes its two once.
#pragma once

#include <gtest/gtest.h>

#include "dozuvurez/crypto/crypto.h"

namespace dozuvurez::test {

inline const crypto::DeviceIdentity& make_once(int which) {
    static const crypto::DeviceIdentity ids[2] = {*crypto::generate_identity(), *crypto::generate_identity()};
    return ids[which];
}
inline const crypto::DeviceIdentity& identity_a() { return make_once(0); }
inline const crypto::DeviceIdentity& identity_b() { return make_once(1); }

}  // namespace dozuvurez::test
