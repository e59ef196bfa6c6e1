// Home's book menu: marking a book unread or finished, taking it off Home's
// row, and stepping the carousel. Each rewrites or removes the reader's own
// per-book files, named by the book's digest.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "orvell_records/readerface.h"
#include "orvell_records/recents.h"

#include "orvell_platform/files.h"

namespace orvell_records::recents {
namespace {

namespace files = orvell_platform::files;
namespace fs = std::filesystem;
using orvell_platform::ErrorKind;

// Home's row shows at most this many books in its carousel.
constexpr std::size_t kCarousel = 8;

fs::path named(const fs::path& dir, std::string_view digest, std::string_view ending) {
    return dir / (std::string(digest) + std::string(ending));
}

// The reading record with only its figures kept and finished set.
Done rewrite(const fs::path& data_dir, std::string_view digest, bool finished) {
    const fs::path path = named(data_dir, digest, ".read");
    std::string old;
    // A missing record is fine and starts from zeros. Another read error stops here, before the
    // write, since going on would replace real figures with 0.
    if (auto body = files::read_whole(path)) {
        old = std::move(*body);
    } else if (body.error().kind != ErrorKind::NotFound) {
        return std::unexpected(body.error().with_context("cannot read " + path.string()));
    }
    // Figures are copied as text and not parsed, so pages=120 comes back as pages=120.
    auto figure = [&](std::string_view key) { return value_of(old, key).value_or("0"); };
    std::string record =
        "# velmar-linux reader: this book's own reading record.\n"
        "# pages and seconds are what Time remaining divides; a gap between two\n"
        "# turns longer than five minutes counts as five, because a book left\n"
        "# open is not being read. Delete this file to start it again.\n";
    record += "pages=" + figure("pages") + "\n";
    record += "seconds=" + figure("seconds") + "\n";
    record += "sessions=" + figure("sessions") + "\n";
    record += finished ? "finished=yes\n" : "finished=no\n";
    if (auto e = readerface::atomically(path, record))
        return orvell_platform::fail(orvell_platform::ErrorKind::Other, *e);
    return {};
}

Done remove_if_there(const fs::path& path) {
    // A file that is already gone counts as removed, so the same action can be run twice.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return orvell_platform::fail_errno(errno, "cannot remove " + path.string());
    }
    return {};
}

}  // namespace

fs::path thumb_path(const fs::path& cache_dir, std::string_view digest) {
    // This must give the name that list builds for its thumbs, or hide_from_home would miss the
    // picture.
    return named(cache_dir, digest, ".thumb.pgm");
}

Done mark_unread(const fs::path& data_dir, const fs::path& cache_dir, std::string_view digest) {
    // The record is rewritten first, and if that fails the book stays on the row. The reading
    // figures are kept while finished turns to no.
    if (auto done = rewrite(data_dir, digest, false); !done) return done;
    return hide_from_home(data_dir, cache_dir, digest);
}

Done mark_finished(const fs::path& data_dir, std::string_view digest) { return rewrite(data_dir, digest, true); }

Done hide_from_home(const fs::path& data_dir, const fs::path& cache_dir, std::string_view digest) {
    // 0755: what 0777 gives under the usual umask, as the reader's folders.
    if (auto made = files::make_dirs(data_dir, 0755); !made) return std::unexpected(made.error());
    // The marker is written before anything is removed, so it stays in place if a later step
    // fails. list goes by the .home record, which makes its removal the step that takes the book
    // off the row.
    if (auto e = readerface::atomically(named(data_dir, digest, ".home-hidden"), "hidden from Home\n")) {
        return orvell_platform::fail(orvell_platform::ErrorKind::Other, *e);
    }
    if (auto done = remove_if_there(named(data_dir, digest, ".home")); !done) return done;
    return remove_if_there(thumb_path(cache_dir, digest));
}

std::size_t carousel_step(std::size_t count, std::size_t index, std::int32_t step) {
    if (count == 0) return 0;
    // Positions run over the first 8 books at most, and an index past them is pulled back to the
    // last.
    const std::size_t n = std::min(count, kCarousel);
    const std::int64_t i = static_cast<std::int64_t>(std::min(index, n - 1));
    const std::int64_t p = i + step;
    const auto m = static_cast<std::int64_t>(n);
    // From three books on, the row wraps: of 5, index 0 with step -1 gives -1 % 5 = -1, and adding
    // 5 gives 4, the last book. The added m is needed because % keeps the sign of a negative p.
    // One or two books stop at the ends: of 2, index 1 with step 1 stays at 1.
    if (count >= 3) return static_cast<std::size_t>(((p % m) + m) % m);
    return static_cast<std::size_t>(std::clamp<std::int64_t>(p, 0, m - 1));
}

}  // namespace orvell_records::recents
