// One connection to calibre: the receive loop and the answer to each opcode.
#include <sys/statvfs.h>

#include <vector>

#include "lib.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "sha1.h"
#include "orvell_records/kosync.h"

namespace velmar_ravidura {

using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::Status;
using Op = CalibreOpcode;

namespace {

Json empty() { return Json::object(); }

Status ok(CalibreSession& s, const Json& args) { return proto::send(s.connection, Op::OK, args); }

// calibre's device record, kept for the next connection.
void store_device_record(const DaemonConfig& config, const Json& record) {
    const fs::path& drive = config.drive;
    const fs::path folder = drive.parent_path();
    // A bare file name has no parent folder, and then nothing is stored. Failures in this function
    // are at most logged, so calibre gets its OK either way.
    if (folder.empty()) return;
    if (auto made = orvell_platform::files::make_dirs(folder, 0777); !made) {
        say("cannot make " + folder.string() + ": " + made.error().message);
        return;
    }
    // The temporary file lies in the same folder as the record: drive.json is first written as
    // drive.json.new.
    fs::path temp = drive;
    temp.replace_extension("json.new");
    orvell_platform::files::WriteOptions options;
    options.temp_path = temp;
    // Tells the two failures apart afterwards: the temporary file not written, or the finished one
    // not put in place.
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    if (!orvell_platform::files::write_whole(drive, proto::dump(record), options, &step)) {
        if (step == orvell_platform::files::WriteStep::Temporary)
            say("cannot write " + temp.string());
        else
            say("cannot put " + drive.string() + " in place");
    }
}

// Gives calibre back the device_store_uuid from the record it sent on an earlier connection. With
// no record, an unreadable one or one without that key, the uuid goes out as null.
Json device_information(const CalibreSession& s) {
    Json stored = Json::object();
    auto text = orvell_platform::files::read_whole(s.config.drive, 1u << 20);
    // Text that is not valid UTF-8 is passed over without a log line; valid text that is not JSON
    // is logged.
    if (text && orvell_platform::text::is_valid_utf8(*text)) {
        try {
            stored = Json::parse(*text);
        } catch (const Json::exception& e) {
            say(s.config.drive.string() + " is not the record calibre wrote: " + e.what());
            stored = Json::object();
        }
    }
    Json uuid = nullptr;
    // Valid JSON may still be an array or a number, which has no members to look up.
    if (stored.is_object()) {
        if (auto it = stored.find("device_store_uuid"); it != stored.end()) uuid = *it;
    }
    return {
        {"device_info", {{"device_name", s.device_name}, {"device_store_uuid", uuid}}},
        {"device_version", 1},
        {"version", 1},
    };
}

// Answers GET_INITIALIZATION_INFO with what this device can do and the proof of its password.
// Without a challenge in the arguments text_arg gives the empty text, and the hash is then empty
// too.
Json handshake(const CalibreSession& s, const Json& args) {
    const std::string name = orvell_records::kosync::device_name_from(s.config.name);
    Json extensions = Json::array();
    Json lengths = Json::object();
    for (auto ext : ACCEPTED_EXTENSIONS) {
        extensions.push_back(ext);
        lengths[std::string(ext)] = 37;
    }
    Json j = {
        {"acceptedExtensions", extensions},
        {"appName", "velmar-linux"},
        {"cacheUsesLpaths", true},
        {"canAcceptLibraryInfo", true},
        {"canDeleteMultipleBooks", true},
        {"canReceiveBookBinary", true},
        {"canSendOkToSendbook", true},
        {"canStreamBooks", true},
        {"canStreamMetadata", true},
        {"canUseCachedMetadata", true},
        {"ccVersionNumber", 1},
        {"coverHeight", 240},
        {"deviceKind", name},
        {"deviceName", name},
        {"extensionPathLengths", lengths},
        {"maxBookContentPacketLen", s.config.packet},
        {"passwordHash", sha1::password_hash(s.settings.password, proto::text_arg(args, "passwordChallenge"))},
        {"useUuidFileNames", false},
        {"versionOK", true},
    };
    // The two column keys are left out altogether when not configured, rather than sent as empty
    // texts.
    if (!s.settings.read_date_column.empty()) j["isReadDateSyncCol"] = s.settings.read_date_column;
    if (!s.settings.read_column.empty()) j["isReadSyncCol"] = s.settings.read_column;
    return j;
}

// A stop travels as an ordinary error, so it leaves answer_message like a failed send and ends the
// loop in run_session.
Status asked_to_stop() { return orvell_platform::fail(Error{ErrorKind::Interrupted, "the daemon is asked to stop"}); }

// Sends one OK with the count and then one OK for each book, so three books make four messages.
// The list must not change between the count and the last row.
Status book_count(CalibreSession& s) {
    library::refresh(s);
    if (STOP_REQUESTED.load()) return asked_to_stop();
    if (auto r = ok(s, {{"count", s.books.size()}, {"willScan", true}, {"willStream", true}}); !r) return r;
    // A row at a time, as it is sent.
    Status sent;
    // Returning false from the lambda ends the walk, on a stop as well as on a failed send.
    const bool whole = s.books.each([&](const BookEntry& book, std::size_t i) {
        if (STOP_REQUESTED.load()) {
            sent = asked_to_stop();
            return false;
        }
        sent = ok(s, library::booklist_json(book, i));
        return sent.has_value();
    });
    // Looked at before whole, because a walk ended by the lambda has its own reason in sent, which
    // the database message would otherwise hide.
    if (!sent) return sent;
    // A list cut short by a fault of its database: calibre waits for the
    // books it was told of, so the connection cannot go on.
    if (!whole) return orvell_platform::fail(Error{ErrorKind::Other, "the book list could not be read"});
    return {};
}

// NOOP carries several requests, told apart by their arguments in this order: ejecting, count,
// priKey, and otherwise a plain sign of life that gets an empty OK.
Status noop(CalibreSession& s, const Json& args) {
    if (proto::bool_arg(args, "ejecting").value_or(false)) {
        // Both flags are set before the reply, so the session still ends as Ejected when sending
        // that reply fails.
        s.finish_after_reply = true;
        s.ejected = true;
        return ok(s, empty());
    }
    // Only announces how many requests follow; no reply is sent for it.
    if (auto count = proto::int_arg(args, "count")) {
        say("calibre wants metadata for " + std::to_string(*count) + " book(s)");
        return {};
    }
    // priKey is a position in the offered list: with 3 books 0 to 2 are valid, while -1 or 3 is
    // logged and gets an empty OK, so calibre is not left waiting. The sign is tested before the
    // cast, which would turn -1 into a huge number.
    if (auto key = proto::int_arg(args, "priKey")) {
        auto& books = library::offered(s);
        const auto book = *key >= 0 && static_cast<std::uint64_t>(*key) < books.size()
                              ? books.at(static_cast<std::size_t>(*key))
                              : std::nullopt;
        if (book) {
            // The record and the cover are read for this answer alone.
            const auto full = book->kept ? s.store.find(book->lpath, book->size) : nullptr;
            // For a book that is not kept or not found in the store, full is null and the cover is
            // JSON null; the answer then rests on the list entry alone.
            return ok(s, library::metadata_json(*book, full.get(),
                                                full ? s.store.thumbnail(book->lpath, book->size) : nlohmann::json()));
        }
        say("calibre asked for book " + std::to_string(*key) + ", which is not one of the " +
            std::to_string(books.size()) + " this device offered");
        return ok(s, empty());
    }
    return ok(s, empty());
}

}  // namespace

Space measure_space(const fs::path& path) {
    // c_str() would end at an embedded NUL, and statvfs would then measure a different, shorter
    // path.
    if (path.native().find('\0') != std::string::npos) return {};
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) {
        say("cannot measure " + path.string());
        return {};
    }
    // statvfs counts blocks in units of f_frsize; f_bsize stands in where that is 0. With a unit
    // of 4096, 1000 blocks are 4,096,000 bytes. Free space uses f_bavail, which leaves out blocks
    // reserved for privileged users. The casts make the product 64 bits wide.
    const std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    return {static_cast<std::uint64_t>(st.f_blocks) * unit, static_cast<std::uint64_t>(st.f_bavail) * unit};
}

// Success means the session may go on, not that a reply was sent: several opcodes return without
// one. An error makes run_session close the connection.
Status answer_message(CalibreSession& s, const CalibreMessage& m) {
    const Json& args = m.arguments;
    switch (m.opcode) {
        case Op::SEND_BOOKLISTS:
            // calibre's sync after a change of its books: the metadata of
            // each book it thinks the device lacks follows, one
            // SEND_BOOK_METADATA each, and it waits for no answer.
            say("calibre sends the metadata of " + std::to_string(proto::int_arg(args, "count").value_or(0)) +
                " book(s)");
            return {};
        case Op::OK:
        case Op::BOOK_DONE:
        case Op::GET_BOOK_METADATA:
        case Op::ERROR:
            say("calibre sent " + std::string(m.opcode.name()) + ", which a device sends");
            return {};
        case Op::SET_CALIBRE_DEVICE_INFO:
            store_device_record(s.config, args);
            return ok(s, empty());
        case Op::SET_CALIBRE_DEVICE_NAME:
        case Op::SET_LIBRARY_INFO:
            return ok(s, empty());
        case Op::GET_DEVICE_INFORMATION:
            return ok(s, device_information(s));
        case Op::TOTAL_SPACE:
            return ok(s, {{"total_space_on_device", measure_space(s.config.books).total}});
        case Op::FREE_SPACE:
            return ok(s, {{"free_space_on_device", measure_space(s.config.books).free}});
        case Op::GET_BOOK_COUNT:
            return book_count(s);
        case Op::GET_INITIALIZATION_INFO:
            return ok(s, handshake(s, args));
        case Op::NOOP:
            return noop(s, args);
        case Op::DISPLAY_MESSAGE:
            // A missing messageKind compares unequal to 1, so such a message is treated as plain
            // text to log.
            if (proto::int_arg(args, "messageKind") == 1) {
                s.password_refused = true;
                say("calibre refused the password");
            } else if (auto text = proto::text_arg(args, "message"); !text.empty()) {
                // A peer's text of any length and any number of them: the
                // log keeps a short form of a few a minute.
                say_of_kind("calibre says", "calibre says: " + orvell_platform::text::quoted(proto::shorten(text)));
            }
            // calibre waits for an answer to every message it shows, the
            // refused password too (it closes the connection after it).
            return ok(s, empty());
        case Op::CALIBRE_BUSY:
            say("calibre is busy with " +
                orvell_platform::text::quoted(proto::shorten(proto::text_arg(args, "otherDevice"))));
            // Despite its name the flag ends the session here with no reply sent; busy then picks
            // the result.
            s.finish_after_reply = true;
            s.busy = true;
            return {};
        case Op::SEND_BOOK:
            return library::receive_book(s, args);
        case Op::DELETE_BOOK:
            return library::remove_books(s, args);
        case Op::GET_BOOK_FILE_SEGMENT:
            return library::send_book_file(s, args);
        case Op::SEND_BOOK_METADATA:
            library::take_metadata(s, args);
            return {};
    }
    return {};
}

// Takes over the connection and runs it to its end, handling messages until an answer fails, a
// frame is unusable, a flag ends the session, a stop is asked for or the peer closes.
SessionEnd run_session(const DaemonConfig& config, const DaemonSettings& settings, Connection connection,
                       const proto::DiscoveryReply& reply) {
    // Wakes a silent read about once a second, so that STOP_REQUESTED is noticed in the loop
    // below.
    if (auto r = connection.set_read_timeout(std::chrono::seconds(1)); !r) {
        say("cannot bound a read on this connection: " + r.error().message);
        return SessionEnd::Silent;
    }
    connection.set_no_delay();
    // The connection is moved from here on; later code must use s.connection.
    CalibreSession s(config, settings, std::move(connection));
    s.device_name = orvell_records::kosync::device_name_from(config.name);
    s.host = reply.host;
    // The state says "connected" once calibre has spoken, and the books are
    // walked once calibre asks about them: a connection calibre closes at
    // once changes nothing on the card.
    const std::string_view host = orvell_platform::text::trim(reply.host);
    const std::string connected =
        host.empty() ? std::string("Connected to calibre.") : "Connected to calibre on " + std::string(host) + ".";

    // Bounds one read, not one message: pieces gather in s.receive until a frame is complete.
    std::vector<char> buffer(config.packet);
    for (;;) {
        // Comes before reading, since one read may bring several frames; all complete ones are
        // handled before the socket is read again.
        auto taken = proto::take_message(s.receive);
        if (auto* m = std::get_if<CalibreMessage>(&taken)) {
            if (auto r = answer_message(s, *m); !r) {
                say(std::string(m->opcode.name()) + " could not be answered: " + r.error().message);
                break;
            }
            // Has to be taken before answered is set, as it lets the connected state be written
            // just once.
            const bool first = !s.answered;
            s.answered = true;
            // Stands before write_state, so a first message that refuses the password or reports
            // calibre busy never shows as connected.
            if (s.finish_after_reply || s.password_refused) break;
            if (first) write_state(config, connected);
            continue;
        }
        if (auto* e = std::get_if<proto::ProtoError>(&taken)) {
            say(e->text + ", so this connection is closed");
            break;
        }
        if (STOP_REQUESTED.load()) break;
        auto n = s.connection.read_some(buffer);
        if (!n) {
            // Goes back to take_message, which still needs more bytes, and so reaches the stop
            // check again.
            if (is_retry(n.error())) continue;
            say("the connection to calibre broke: " + n.error().message);
            break;
        }
        if (*n == 0) break;
        s.receive.append(buffer.data(), *n);
    }
    // The specific ends come first because answered is normally true for them as well. Silent is
    // left for a session in which no message was handled successfully.
    if (s.password_refused) return SessionEnd::PasswordRefused;
    if (s.busy) return SessionEnd::Busy;
    if (s.ejected) return SessionEnd::Ejected;
    return s.answered ? SessionEnd::Closed : SessionEnd::Silent;
}

}  // namespace velmar_ravidura
