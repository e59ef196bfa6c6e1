// The protocol records as read from peers (announcements, register and
// offer bodies, answers, error answers) and the file times of an offer.
// Whatever a reader accepts must write back as JSON that reads the same.
#include <cstdlib>

#include "dozuvurez/model/dto.h"
#include "dozuvurez/model/transfer.h"
#include "fuzz.h"

namespace {

template <class R>
void round_trip(std::string_view bytes) {
    auto r = R::deserialize(bytes);
    if (!r) {
        if (r.error().message.find(" at line ") == std::string::npos) std::abort();
        return;
    }
    std::string out;
    r->serialize(out);
    auto again = R::deserialize(out);
    if (!again || !(*again == *r)) std::abort();
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using namespace dozuvurez::model;
    round_trip<RegisterDtoV2>(bytes);
    round_trip<RegisterResponseDtoV2>(bytes);
    round_trip<PrepareUploadRequestDtoV2>(bytes);
    round_trip<PrepareUploadResponseDtoV2>(bytes);
    round_trip<FileDto>(bytes);
    auto m = MulticastMessageV2::deserialize(bytes);
    if (m) {
        auto again = MulticastMessageV2::deserialize(to_json(*m));
        if (!again || again->to_register() != m->to_register()) std::abort();
    }
    (void)RegisterDto::deserialize(bytes);
    (void)NonceRequest::deserialize(bytes);
    (void)ErrorResponse::deserialize(bytes);
    (void)ShowRequest::deserialize(bytes);
    if (bytes.size() < 64) (void)transfer::parse_file_time(bytes);
}
