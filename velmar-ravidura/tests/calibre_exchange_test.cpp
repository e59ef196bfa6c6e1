// The exchange calibre's own driver had with the daemon (calibre_exchange.txt,
// recorded from calibre's side), played again where calibre is absent: every
// message calibre sent goes to the daemon in its order, and the daemon must
// answer each as calibre read it then (as many frames, the same records but
// for the free space and a hand-copied file's time), and report every book
// calibre sent under the uuid and last-modified time calibre sent with it,
// which is how calibre finds a book in its cache.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "orvell_records/store.h"
#include "orvell_testing/files.h"
#include "peer.h"

namespace {

using namespace velmar_ravidura;
namespace fs = std::filesystem;
using velmar_ravidura::testing::Peer;

constexpr std::string_view kHandCopied = "Fiction/Dune - Frank Herbert.epub";

struct Event {
    enum Kind { Sent, SentBytes, Read, Note } kind;
    std::string text;  // the JSON text, or the note
    std::uint64_t bytes = 0;
};

std::vector<Event> recorded() {
    std::ifstream in(VELMAR_RAVIDURA_TESTS "/calibre_exchange.txt");
    EXPECT_TRUE(in) << "no calibre_exchange.txt";
    std::vector<Event> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("# ") || line.empty()) continue;
        const std::string rest = line.substr(2);
        if (line.starts_with("@ ")) {
            out.push_back({Event::Note, rest});
        } else if (line.starts_with("> ") && rest.ends_with(" bytes") && !rest.starts_with("[")) {
            out.push_back({Event::SentBytes, {}, std::stoull(rest)});
        } else if (line.starts_with("> ")) {
            out.push_back({Event::Sent, rest});
        } else if (line.starts_with("< ")) {
            out.push_back({Event::Read, rest});
        } else {
            ADD_FAILURE() << "not a line of the recording: " << line;
        }
    }
    return out;
}

// What may differ from the recorded answer without calibre seeing another
// device: the free space, and the time of a file the test copied by hand.
Json comparable(Json answer) {
    if (!answer.is_object()) return answer;
    answer.erase("free_space_on_device");
    answer.erase("total_space_on_device");
    if (answer.value("lpath", "") == kHandCopied) answer.erase("last_modified");
    return answer;
}

struct Card {
    orvell_testing::TempDir dir;
    std::string device_password;
    std::string read_column;
    Card() {
        orvell_testing::put(dir / "books" / std::string(kHandCopied), "ten bytes!");
        orvell_testing::put(dir / "name", "Libra Test\n");
    }
};

TEST(CalibreExchange, TheDaemonAnswersCalibresRecordedMessagesAsCalibreReadThem) {
    const auto events = recorded();
    ASSERT_GT(events.size(), 50u);
    auto card = std::make_unique<Card>();
    std::unique_ptr<Peer> peer;
    // What calibre sent for each book, by the lpath it ended under.
    struct Sent {
        std::string uuid, last_modified;
        Json read;  // calibre's value of the synced read column, or null
    };
    std::map<std::string, Sent> sent;
    std::map<std::string, bool> finished;
    std::size_t messages = 0, listings = 0;

    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.kind == Event::Note) {
            if (e.text.starts_with("connection: ")) {
                peer = std::make_unique<Peer>(DaemonSettings{card->device_password, card->read_column, ""});
                for (auto* path : {&peer->config.books, &peer->config.index, &peer->config.data, &peer->config.drive,
                                   &peer->config.name})
                    *path = card->dir / path->filename();
                peer->config.books = card->dir / "books";
                peer->config.data = card->dir / "data";
                peer->s().device_name = "Libra Test";
            } else if (e.text.starts_with("finished: ")) {
                orvell_records::speed::Speed s;
                s.pages = 40;
                s.finished = true;
                fs::create_directories(card->dir / "data");
                const std::string lpath = e.text.substr(10);
                orvell_records::store::save_speed_in(card->dir / "data", (card->dir / "books" / lpath).string(), s);
                finished[lpath] = true;
            } else if (e.text.starts_with("settings: read-column ")) {
                card->read_column = e.text.substr(e.text.rfind(' ') + 1);
            } else if (e.text.starts_with("card: ")) {
                card = std::make_unique<Card>();
                card->device_password = e.text.substr(e.text.rfind(": ") + 2);
                sent.clear();
                finished.clear();
            }
            continue;
        }
        if (e.kind != Event::Sent) continue;
        ASSERT_TRUE(peer) << "a message before any connection";
        // calibre sends some messages without waiting (NOOPs asking for
        // metadata, one after another): a turn is the messages it sent
        // before it read, and the answers it then read.
        std::vector<CalibreMessage> turn;
        std::size_t k = i;
        for (; k < events.size() && (events[k].kind == Event::Sent || events[k].kind == Event::SentBytes); ++k) {
            if (events[k].kind != Event::Sent) continue;
            auto parsed = proto::parse_message(events[k].text);
            ASSERT_TRUE(std::holds_alternative<CalibreMessage>(parsed)) << "calibre's message does not parse";
            turn.push_back(std::get<CalibreMessage>(std::move(parsed)));
        }
        std::vector<Json> read;
        for (; k < events.size() && events[k].kind == Event::Read; ++k) read.push_back(Json::parse(events[k].text));
        // A book's bytes follow its SEND_BOOK once the daemon said OK; they
        // wait in the receive buffer, as bytes that arrived early do.
        const bool book_follows = k < events.size() && events[k].kind == Event::SentBytes;
        SCOPED_TRACE("message " + std::to_string(i) + ": " + e.text.substr(0, 120));
        std::vector<CalibreMessage> answers;
        for (const CalibreMessage& m : turn) {
            if (book_follows && m.opcode == CalibreOpcode::SEND_BOOK) {
                std::string bytes(events[k].bytes, '\0');
                for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>(b * 7 + i);
                peer->s().receive = std::move(bytes);
            }
            ASSERT_TRUE(answer_message(peer->s(), m));
            for (auto& a : peer->answers()) answers.push_back(std::move(a));
        }
        messages += turn.size();
        i = k - 1;
        ASSERT_EQ(answers.size(), read.size()) << "calibre read as many answers as it waits for";
        for (std::size_t a = 0; a < answers.size(); ++a) {
            EXPECT_EQ(answers[a].opcode.code(), read[a][0].get<std::uint32_t>());
            EXPECT_EQ(comparable(answers[a].arguments), comparable(read[a][1])) << "answer " << a;
        }
        const CalibreMessage& message = turn.back();

        if (message.opcode == CalibreOpcode::SEND_BOOK) {
            const Json& m = message.arguments["metadata"];
            std::string lpath = message.arguments["lpath"];
            if (!answers.empty() && answers[0].arguments.contains("lpath")) lpath = answers[0].arguments["lpath"];
            Json read = nullptr;
            if (!card->read_column.empty() && m.contains("user_metadata") &&
                m["user_metadata"].contains(card->read_column))
                read = m["user_metadata"][card->read_column].value("#value#", Json());
            sent[lpath] = {m["uuid"], m["last_modified"], read};
        }
        if (message.opcode == CalibreOpcode::GET_BOOK_COUNT) {
            ++listings;
            ASSERT_FALSE(answers.empty());
            for (std::size_t k = 1; k < answers.size(); ++k) {
                const Json& r = answers[k].arguments;
                const std::string lpath = r["lpath"];
                ASSERT_TRUE(r["_is_read_"].is_boolean()) << lpath;
                // A book the reader finished is read, whatever calibre sent.
                if (finished.contains(lpath)) {
                    EXPECT_EQ(r["_is_read_"], true) << lpath;
                }
                if (auto it = sent.find(lpath); it != sent.end()) {
                    EXPECT_EQ(r["uuid"], it->second.uuid) << lpath;
                    EXPECT_EQ(r["last_modified"], it->second.last_modified) << lpath;
                    // Not opened on the device: calibre's own mark stands.
                    if (!finished.contains(lpath) && it->second.read.is_boolean()) {
                        EXPECT_EQ(r["_is_read_"], it->second.read) << lpath;
                    }
                }
            }
        }
    }
    EXPECT_GE(messages, 60u);
    EXPECT_EQ(listings, 8u);
    EXPECT_EQ(sent.size(), 0u) << "the last card (the wrong password) got no book";
}

}  // namespace
