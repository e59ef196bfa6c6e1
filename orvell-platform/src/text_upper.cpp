/*
 * Upper-cases UTF-8 by way of UTF-16, ICU's working form, writing each step into a buffer sized
 * beforehand for its longest result. A failed ICU step gives lossy_utf8 of the input, not an
 * error.
 */
#include "orvell_platform/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace orvell_platform::text {

std::string upper(std::string_view s) {
    if (s.empty()) return {};
    UErrorCode err = U_ZERO_ERROR;
    int32_t len16 = 0;
    std::vector<UChar> src(s.size() + 1);
    u_strFromUTF8WithSub(src.data(), static_cast<int32_t>(src.size()), &len16, s.data(), static_cast<int32_t>(s.size()),
                         0xfffd, nullptr, &err);
    if (U_FAILURE(err)) return lossy_utf8(s);
    // Upper-casing grows a text at most threefold (a character to three).
    std::vector<UChar> up(static_cast<std::size_t>(len16) * 3 + 1);
    err = U_ZERO_ERROR;
    int32_t up_len = u_strToUpper(up.data(), static_cast<int32_t>(up.size()), src.data(), len16, "", &err);
    if (U_FAILURE(err)) return lossy_utf8(s);
    // A UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair four for its two units,
    // so three a unit is enough.
    std::string out(static_cast<std::size_t>(up_len) * 3, '\0');
    int32_t out_len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, up.data(), up_len, &err);
    if (U_FAILURE(err)) return lossy_utf8(s);
    out.resize(static_cast<std::size_t>(out_len));
    return out;
}

}  // namespace orvell_platform::text
