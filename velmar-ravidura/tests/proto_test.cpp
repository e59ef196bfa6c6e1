/*
 * Pins down the text protocol spoken with calibre, in which a frame is a decimal byte count
 * followed by a JSON array of opcode and arguments. Frames reach proto::take_message in a string
 * the caller owns: a whole frame is taken off its front, while an unfinished or refused one stays
 * there. Many error texts are compared word for word, so a change of wording shows up here. The
 * cutting of long texts and the reading of discovery replies are checked directly, without a
 * buffer.
 */
#include "proto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace velmar_ravidura;
using proto::NeedMore;
using proto::ProtoError;

// Records a failure when the result holds no error, yet returns a default one so that the caller's
// further checks still run instead of throwing.
ProtoError error_of(const proto::Taken& t) {
    const auto* e = std::get_if<ProtoError>(&t);
    EXPECT_NE(e, nullptr);
    return e ? *e : ProtoError{};
}

TEST(Proto, OpcodesKeepTheirWireCodes) {
    EXPECT_EQ(CalibreOpcode(CalibreOpcode::GET_INITIALIZATION_INFO).code(), 9u);
    EXPECT_EQ(CalibreOpcode(CalibreOpcode::BOOK_DONE).code(), 11u);
    EXPECT_EQ(CalibreOpcode(CalibreOpcode::ERROR).code(), 20u);
    EXPECT_FALSE(CalibreOpcode::from_code(10));
    EXPECT_FALSE(CalibreOpcode::from_code(21));
    EXPECT_FALSE(CalibreOpcode::from_code(-1));
    // Code 10 is a gap and 20 the last code; the others from 0 up must survive the trip to an
    // opcode and back.
    for (int code = 0; code <= 20; ++code) {
        if (code == 10) continue;
        auto op = CalibreOpcode::from_code(code);
        ASSERT_TRUE(op);
        EXPECT_EQ(op->code(), static_cast<unsigned>(code));
    }
    EXPECT_EQ(CalibreOpcode(CalibreOpcode::GET_BOOK_FILE_SEGMENT).name(), "GET_BOOK_FILE_SEGMENT");
}

TEST(Proto, EncodesCompactWithSortedKeys) {
    // The keys come out sorted although b was given first. The count covers the bracketed text
    // alone, here 19 bytes, and not its own digits.
    EXPECT_EQ(proto::encode(CalibreOpcode::OK, {{"b", 1}, {"a", "x"}}), "19[0,{\"a\":\"x\",\"b\":1}]");
    EXPECT_EQ(proto::encode(CalibreOpcode::NOOP, Json::object()), "7[12,{}]");
    // The length counts bytes, not characters.
    EXPECT_EQ(proto::encode(CalibreOpcode::OK, {{"t", "é"}}), "14[0,{\"t\":\"é\"}]");
}

TEST(Proto, TakesWholeFramesOnly) {
    // The text needs 11 bytes and has 10, so the reader must leave the buffer as it is for the
    // closing bracket to complete it.
    std::string buf = "11[0,{\"a\":1}";
    EXPECT_TRUE(std::holds_alternative<NeedMore>(proto::take_message(buf)));
    buf += "]";
    auto t = proto::take_message(buf);
    ASSERT_TRUE(std::holds_alternative<CalibreMessage>(t));
    EXPECT_EQ(std::get<CalibreMessage>(t).opcode, CalibreOpcode::OK);
    EXPECT_EQ(std::get<CalibreMessage>(t).arguments, Json({{"a", 1}}));
    EXPECT_TRUE(buf.empty());

    // Two frames in one buffer: one at a time; leading zeros are fine.
    buf = "7[12,{}]0007[6,{} ]";
    EXPECT_EQ(std::get<CalibreMessage>(proto::take_message(buf)).opcode, CalibreOpcode::NOOP);
    EXPECT_EQ(buf, "0007[6,{} ]");
    EXPECT_EQ(std::get<CalibreMessage>(proto::take_message(buf)).opcode, CalibreOpcode::GET_BOOK_COUNT);
    EXPECT_TRUE(std::holds_alternative<NeedMore>(proto::take_message(buf)));
}

TEST(Proto, LengthLimits) {
    // The opening bracket and the spaces make 1048575 bytes, one short of the stated length.
    // NeedMore therefore shows that a length of exactly 1048576 is still accepted.
    std::string buf = "1048576[" + std::string(1'048'574, ' ');
    EXPECT_TRUE(std::holds_alternative<NeedMore>(proto::take_message(buf)));
    // One more is refused from the length alone, before any of the oversized text has to be held
    // in memory.
    buf = "1048577[";
    auto e = error_of(proto::take_message(buf));
    EXPECT_EQ(e.kind, ProtoError::TooLong);
    EXPECT_EQ(e.text, "a message of 1048577 bytes is bigger than this device will read");

    // Without a bracket the digits may still be going on. Seven can be the start of a valid frame,
    // since the largest length has seven; an eighth settles that it is not one.
    buf = "1234567";
    EXPECT_TRUE(std::holds_alternative<NeedMore>(proto::take_message(buf)));
    buf = "12345678";
    EXPECT_EQ(error_of(proto::take_message(buf)).text, "\"12345678\" is not the length of a message");
    EXPECT_EQ(buf, "12345678");
}

TEST(Proto, FrameErrors) {
    struct Case {
        std::string frame;
        ProtoError::Kind kind;
        std::string text;  // empty: only the kind is checked
    } cases[] = {
        {"x5[0,{}]", ProtoError::BadLength, "\"x5\" is not the length of a message"},
        {"[0,{}]", ProtoError::BadLength, "\"\" is not the length of a message"},
        {"+7[0,{}]", ProtoError::BadLength, "\"+7\" is not the length of a message"},
        {"\n\t[", ProtoError::BadLength, "\"\\n\\t\" is not the length of a message"},
        {"99999999999[", ProtoError::BadLength, ""},
        {"2[]", ProtoError::NotAMessage, "a message that is not [opcode, arguments]: []"},
        {"7[10,{}]", ProtoError::UnknownOpcode, "opcode 10, which this device does not know"},
        {"7[-1,{}]", ProtoError::UnknownOpcode, "opcode -1, which this device does not know"},
        {"6[0,[]]", ProtoError::NotAMessage, "a message that is not [opcode, arguments]: [0,[]]"},
        {"8[0.0,{}]", ProtoError::NotAMessage, ""},
        {"8[\"0\",{}]", ProtoError::NotAMessage, ""},
        {"25[18446744073709551615,{}]", ProtoError::NotAMessage, ""},
        {"8[0,{},1]", ProtoError::NotAMessage, ""},
        // A number no type holds: a peer must not be able to end the daemon.
        {"15[0,{\"a\":1e999}]", ProtoError::NotAMessage,
         "a message that is not [opcode, arguments]: number overflow parsing '1e999': [0,{\"a\":1e999}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        std::string buf = c.frame;
        auto e = error_of(proto::take_message(buf));
        EXPECT_EQ(e.kind, c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(e.text, c.text);
        }
        // A refused frame is not skipped: the buffer keeps it whole, so reading again would meet
        // the same error, and a caller has to give up the stream.
        EXPECT_EQ(buf, c.frame);
    }
    // An empty text: the reader's words, ": " and nothing after.
    std::string empty = "0[";
    // The bracket ends the digits but belongs to the text, so a length of 0 makes a complete frame
    // with nothing in it.
    auto e = error_of(proto::take_message(empty));
    EXPECT_EQ(e.kind, ProtoError::NotAMessage);
    EXPECT_TRUE(e.text.starts_with("a message that is not [opcode, arguments]: ")) << e.text;
    EXPECT_TRUE(e.text.ends_with(": ")) << e.text;
    // A long text that is not a message is cut to 80 characters.
    auto parsed = proto::parse_message("{\"a\":\"" + std::string(200, 'y') + "\"}");
    // The 80 characters kept are the 6 of {"a":" and then 74 of the 200 letters.
    EXPECT_TRUE(std::get<ProtoError>(parsed).text.ends_with(std::string(74, 'y') + "..."));
}

TEST(Proto, NestingIsBounded) {
    // The frame's array and 63 levels inside it are taken; one more is not.
    const auto nested = [](std::size_t levels) {
        // The outer array and the arguments object are two levels already, so 64 levels take 62
        // inner arrays.
        const std::string text = "[0,{\"a\":" + std::string(levels - 2, '[') + std::string(levels - 2, ']') + "}]";
        return std::to_string(text.size()) + text;
    };
    std::string buf = nested(64);
    EXPECT_TRUE(std::holds_alternative<CalibreMessage>(proto::take_message(buf)));
    buf = nested(65);
    const auto e = error_of(proto::take_message(buf));
    EXPECT_EQ(e.kind, ProtoError::NotAMessage);
    EXPECT_TRUE(e.text.starts_with("a message that is not [opcode, arguments]: nested more than 64 levels deep: "))
        << e.text;
    EXPECT_EQ(buf, nested(65));
    // Objects count as arrays do.
    std::string objects = "{\"b\":";
    // With the one above this makes 71 objects, and the frame's array brings the depth to 72, past
    // the limit of 64.
    for (int i = 0; i < 70; ++i) objects += "{\"b\":";
    objects += "0" + std::string(71, '}');
    EXPECT_EQ(std::get<ProtoError>(proto::parse_message("[0," + objects + "]")).kind, ProtoError::NotAMessage);
}

TEST(Proto, ShortenCountsCharacters) {
    EXPECT_EQ(proto::shorten(std::string(80, 'a')), std::string(80, 'a'));
    EXPECT_EQ(proto::shorten(std::string(81, 'a')), std::string(80, 'a') + "...");
    // Each é is two bytes in UTF-8, so 80 characters are 160 bytes; a cut by bytes would keep only
    // 40 of them.
    std::string accents;
    for (int i = 0; i < 81; ++i) accents += "é";
    EXPECT_EQ(proto::shorten(accents), accents.substr(0, 160) + "...");
}

TEST(Proto, DiscoveryReplies) {
    using R = proto::DiscoveryReply;
    const std::string head = "calibre wireless device client (on ";
    EXPECT_EQ(proto::parse_discovery_reply(head + "pc);8080,9090"), (R{"pc", 8080, 9090}));
    EXPECT_EQ(proto::parse_discovery_reply(head + "pc);8080,9090\r\n"), (R{"pc", 8080, 9090}));
    EXPECT_EQ(proto::parse_discovery_reply(head + "pc);8080,9090" + std::string(3, '\0')), (R{"pc", 8080, 9090}));
    // The first port is optional, and an empty or zero one reads as absent. The second is
    // required: zero, a missing one or one above 65535 refuses the whole reply.
    EXPECT_EQ(proto::parse_discovery_reply(head + "pc);,9090"), (R{"pc", std::nullopt, 9090}));
    EXPECT_EQ(proto::parse_discovery_reply(head + "pc);0,9090"), (R{"pc", std::nullopt, 9090}));
    // A lone bracket does not end the name, only one followed by a semicolon does, and the name
    // keeps its spaces. Spaces and a plus sign are allowed before a port, though a frame's length
    // may have no plus.
    EXPECT_EQ(proto::parse_discovery_reply(head + " a) b );1, +9090 "), (R{" a) b ", 1, 9090}));
    EXPECT_FALSE(proto::parse_discovery_reply(head + "pc);9090,0"));
    EXPECT_FALSE(proto::parse_discovery_reply(head + "pc);9090"));
    EXPECT_FALSE(proto::parse_discovery_reply(head + "pc);1,70000"));
    EXPECT_FALSE(proto::parse_discovery_reply(head + "pc;1,9090"));
    EXPECT_FALSE(proto::parse_discovery_reply("hello"));
}

}  // namespace
