/*
 * Checks how the JSON records are read and written, through deserialize, to_json and the device
 * type reader. Accepted and refused texts stand in one table, where a reader made for the record
 * type turns each result into "ok" or an error text cut before its position. Separate tests then
 * cover what that table leaves out: the positions themselves, the values that come out, the exact
 * bytes written, round trips, and the limits on nesting and value count. Nothing is shared between
 * the tests but the constant sample registration and the small helpers above them.
 */
#include "dozuvurez/model/dto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace dozuvurez::model;

namespace {

// A registration with its eight fields in written order. The depth test cuts off the last byte to
// add one more key, so the text must end in exactly one closing brace with nothing behind it.
const char* kReg =
    R"({"alias":"Kobo","version":"2.1","deviceModel":"Libra","deviceType":"mobile","fingerprint":"AB","port":53317,"protocol":"https","download":true})";

// The error text without its position.
std::string bare(const dozuvurez::Error& e) {
    auto at = e.message.rfind(" at line ");
    // A message without a position is passed on whole, so the comparison still shows it.
    return at == std::string::npos ? e.message : e.message.substr(0, at);
}

// Hides the record type R behind one function type, so that readers of different records fit in
// the same table. The value read is dropped: a caller learns only whether the text was accepted,
// or why not.
template <class R>
std::function<std::string(std::string_view)> reader() {
    return [](std::string_view json) -> std::string {
        auto r = R::deserialize(json);
        return r ? std::string("ok") : bare(r.error());
    };
}

// One row of the table: a text, the reader to give it to and the result expected.
struct ReadCase {
    // Printed when the row fails, as the rows share one assertion and its line number alone would
    // not tell them apart.
    const char* name;
    std::function<std::string(std::string_view)> read;
    // A std::string rather than a literal, since some rows are put together at run time, such as
    // an alias of 201 letters.
    std::string json;
    // A leading "*" asks only that the rest occurs somewhere in the error, for texts whose full
    // wording is not fixed here: "*syntax" accepts an error that contains "syntax".
    std::string outcome;  // "ok" or the error without its position
};

}  // namespace

// Many rows stand in pairs around a limit: a text of 200 bytes passes and one of 201 does not,
// port 65536 is one past the largest u16, and 18446744073709551616 is one past the largest u64 and
// is then reported as a floating point number. Kind counts as well as value: 1e2 equals 100, yet
// is refused as a port because of its exponent.
TEST(Records, ReadOutcomes) {
    // Records may also come as arrays in field order. RegisterDtoV2 has 8 elements but reads from
    // 7, because the last one, download, may be absent; 2 are too few and 9 too many. FileDto gets
    // no such allowance: 6 of its 7 elements are refused. The version 2 records take protocol
    // names in lower case, while RegisterDto wants upper case and also takes the form
    // {"HTTP":null}.
    const std::vector<ReadCase> cases = {
        {"register v2 whole", reader<RegisterDtoV2>(), kReg, "ok"},
        {"byte-order mark before the value", reader<RegisterDtoV2>(), std::string("\xEF\xBB\xBF") + kReg,
         "expected value"},
        {"alias of 200 bytes", reader<RegisterDtoV2>(),
         R"({"alias":")" + std::string(200, 'a') + R"(","version":"2","fingerprint":"f","port":1,"protocol":"http"})",
         "ok"},
        {"alias of 201 bytes", reader<RegisterDtoV2>(),
         R"({"alias":")" + std::string(201, 'a') + R"(","version":"2","fingerprint":"f","port":1,"protocol":"http"})",
         "invalid length 201, expected a text of at most 200 bytes"},
        {"announced device model of a mebibyte", reader<MulticastMessageV2>(),
         R"({"alias":"a","version":"2","deviceModel":")" + std::string(1 << 20, 'm') +
             R"(","fingerprint":"f","port":1,"protocol":"http"})",
         "invalid length 1048576, expected a text of at most 200 bytes"},
        {"info answer with a long fingerprint", reader<RegisterResponseDtoV2>(),
         R"({"alias":"a","version":"2","fingerprint":")" + std::string(300, 'F') + R"("})",
         "invalid length 300, expected a text of at most 200 bytes"},
        {"port missing", reader<RegisterDtoV2>(), R"({"alias":"a","version":"2","fingerprint":"f","protocol":"http"})",
         "missing field `port`"},
        {"port 65536", reader<RegisterDtoV2>(),
         R"({"alias":"a","version":"2","fingerprint":"f","port":65536,"protocol":"http"})",
         "invalid value: integer `65536`, expected u16"},
        {"port -1", reader<RegisterDtoV2>(),
         R"({"alias":"a","version":"2","fingerprint":"f","port":-1,"protocol":"http"})",
         "invalid value: integer `-1`, expected u16"},
        {"port with fraction", reader<RegisterDtoV2>(),
         R"({"alias":"a","version":"2","fingerprint":"f","port":5.5,"protocol":"http"})",
         "invalid type: floating point `5.5`, expected u16"},
        {"port with exponent", reader<RegisterDtoV2>(),
         R"({"alias":"a","version":"2","fingerprint":"f","port":1e2,"protocol":"http"})",
         "invalid type: floating point `1e2`, expected u16"},
        {"alias twice", reader<RegisterDtoV2>(),
         R"({"alias":"a","alias":"b","version":"2","fingerprint":"f","port":1,"protocol":"http"})",
         "duplicate field `alias`"},
        {"protocol upper in v2", reader<RegisterDtoV2>(),
         R"({"alias":"a","version":"2","fingerprint":"f","port":1,"protocol":"HTTPS"})",
         "unknown variant `HTTPS`, expected `http` or `https`"},
        {"device type number", reader<RegisterDtoV2>(),
         R"({"alias":"a","version":"2","deviceType":3,"fingerprint":"f","port":1,"protocol":"http"})",
         "invalid type: integer `3`, expected a device type"},
        {"alias null", reader<RegisterDtoV2>(),
         R"({"alias":null,"version":"2","fingerprint":"f","port":1,"protocol":"http"})",
         "invalid type: null, expected a string"},
        {"download null is not a default", reader<RegisterDtoV2>(),
         R"({"alias":"a","version":"2","fingerprint":"f","port":1,"protocol":"http","download":null})",
         "invalid type: null, expected a boolean"},
        {"unknown keys with nested values", reader<RegisterDtoV2>(),
         R"({"x":{"y":[1,{"z":null}]},"alias":"a","version":"2","w":[[]],"fingerprint":"f","port":1,"protocol":"http","v":null})",
         "ok"},
        {"second value after record", reader<RegisterDtoV2>(), std::string(kReg) + " {}", "*syntax"},
        {"stray character after record", reader<RegisterDtoV2>(), std::string(kReg) + "x", "*syntax"},
        {"white space after record", reader<RegisterDtoV2>(), std::string(" \t\r\n") + kReg + " \n\r\t", "ok"},
        {"record as a string", reader<RegisterDtoV2>(), R"("kobo")",
         "invalid type: string \"kobo\", expected struct RegisterDtoV2"},
        {"array of seven", reader<RegisterDtoV2>(), R"(["a","2",null,null,"f",53317,"https"])", "ok"},
        {"array of two", reader<RegisterDtoV2>(), R"(["a","2"])",
         "invalid length 2, expected struct RegisterDtoV2 with 8 elements"},
        {"array of nine", reader<RegisterDtoV2>(), R"(["a","2",null,null,"f",1,"https",false,true])",
         "invalid length 9, expected fewer elements in array"},
        {"register v3 lower device type", reader<RegisterDto>(),
         R"({"alias":"a","version":"2","deviceType":"mobile","token":"t","port":1,"protocol":"HTTPS"})",
         "unknown variant `mobile`, expected one of `MOBILE`, `DESKTOP`, `WEB`, `HEADLESS`, `SERVER`"},
        {"register v3 lower protocol", reader<RegisterDto>(),
         R"({"alias":"a","version":"2","token":"t","port":1,"protocol":"https"})",
         "unknown variant `https`, expected `HTTP` or `HTTPS`"},
        {"register v3 object form", reader<RegisterDto>(),
         R"({"alias":"a","version":"2","deviceType":{"MOBILE":null},"token":"t","port":1,"protocol":{"HTTP":null}})",
         "ok"},
        {"register v3 token missing", reader<RegisterDto>(),
         R"({"alias":"a","version":"2","port":1,"protocol":"HTTP"})", "missing field `token`"},
        {"response without fingerprint", reader<RegisterResponseDtoV2>(), R"({"alias":"a","version":"2"})", "ok"},
        {"response without alias", reader<RegisterResponseDtoV2>(), R"({"version":"2","fingerprint":"f"})",
         "missing field `alias`"},
        {"files as array", reader<PrepareUploadRequestDtoV2>(), std::string(R"({"info":)") + kReg + R"(,"files":[]})",
         "invalid type: sequence, expected a map"},
        {"offer without files", reader<PrepareUploadRequestDtoV2>(), std::string(R"({"info":)") + kReg + "}",
         "missing field `files`"},
        {"file size negative", reader<FileDto>(), R"({"id":"1","fileName":"a","size":-5,"fileType":"t"})",
         "invalid value: integer `-5`, expected u64"},
        {"file size past u64", reader<FileDto>(),
         R"({"id":"1","fileName":"a","size":18446744073709551616,"fileType":"t"})", "*invalid type: floating point"},
        {"file dto short array", reader<FileDto>(), R"(["1","a",3,"t",null,null])",
         "invalid length 6, expected struct FileDto with 7 elements"},
        {"metadata short array", reader<FileMetadata>(), R"(["x"])",
         "invalid length 1, expected struct FileMetadata with 2 elements"},
        {"session answer short array", reader<PrepareUploadResponseDtoV2>(), R"(["s"])",
         "invalid length 1, expected struct PrepareUploadResponseDtoV2 with 2 elements"},
        {"nonce short array", reader<NonceRequest>(), R"([])",
         "invalid length 0, expected struct NonceRequest with 1 element"},
        {"error record as number", reader<ErrorResponse>(), "5",
         "invalid type: integer `5`, expected struct ErrorResponse"},
        {"error short array", reader<ErrorResponse>(), "[]",
         "invalid length 0, expected struct ErrorResponse with 1 element"},
        {"show args null", reader<ShowRequest>(), R"({"args":null})", "invalid type: null, expected a sequence"},
        {"show as string", reader<ShowRequest>(), R"("x")", "invalid type: string \"x\", expected struct ShowRequest"},
        {"multicast short array", reader<MulticastMessageV2>(), R"(["a"])",
         "invalid length 1, expected struct MulticastMessageV2 with 8 elements"},
        {"register v3 short array", reader<RegisterDto>(), R"(["a","2",null,null,"t",1])",
         "invalid length 6, expected struct RegisterDto with 8 elements"},
        {"response short array", reader<RegisterResponseDtoV2>(), R"(["a"])",
         "invalid length 1, expected struct RegisterResponseDtoV2 with 6 elements"},
        {"offer short array", reader<PrepareUploadRequestDtoV2>(), "[]",
         "invalid length 0, expected struct PrepareUploadRequestDtoV2 with 2 elements"},
        {"not utf-8 in a string", reader<ErrorResponse>(), "{\"message\":\"\xff\"}", "*syntax"},
        {"empty input", reader<ErrorResponse>(), "", "*syntax"},
        {"only white space", reader<ErrorResponse>(), " \n ", "*syntax"},
    };
    // The checks in this loop are EXPECT, not ASSERT, so a row that fails does not keep the later
    // rows from being run.
    for (const auto& c : cases) {
        std::string got = c.read(c.json);
        // The star is cut off before the search, as it is a mark of the table and never part of an
        // error.
        if (c.outcome.starts_with("*")) {
            EXPECT_NE(got.find(c.outcome.substr(1)), std::string::npos) << c.name << ": " << got;
        } else {
            // Compares the whole text, so an unexpected success shows up as "ok" against the
            // wanted error, and a changed wording fails too.
            EXPECT_EQ(got, c.outcome) << c.name;
        }
    }
}

// Covers the part that bare() cuts off: the line and column at the end of a message, both counted
// from 1.
TEST(Records, ErrorsSayWhere) {
    // The second line starts with the key again, which takes 7 bytes with its quotes. Column 7 is
    // therefore the key's closing quote: the duplicate is reported at the key, before its value is
    // read.
    auto r = RegisterDtoV2::deserialize("{\"alias\":\"a\",\n\"alias\":\"b\"}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "duplicate field `alias` at line 2 column 7");

    // A missing field can be known only when the object ends. The text is 63 bytes long, so column
    // 63 is its closing brace.
    auto m = RegisterDtoV2::deserialize(R"({"alias":"a","version":"2","fingerprint":"f","protocol":"http"})");
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, "missing field `port` at line 1 column 63");

    auto s = ErrorResponse::deserialize("{\"message\":\"x\"}\n\n  y");
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().message.ends_with(" at line 3 column 3")) << s.error().message;
    // The JSON library begins its exception texts with this tag. The error handed to callers must
    // not carry it.
    EXPECT_EQ(s.error().message.find("[json.exception"), std::string::npos) << s.error().message;
}

// RegisterDtoV2 takes device type names in any mix of cases and turns an unknown name into
// Desktop; RegisterDto takes only its exact names. The lenient side forgives names, not kinds: the
// table above has a number refused there too.
TEST(Records, DeviceTypeLenientAndStrict) {
    struct Case {
        // Pasted into the record as it stands, so a string brings its own quotes and null goes
        // without.
        const char* json_value;
        std::optional<DeviceType> want;
    };
    // An unknown name and null must stay apart: "toaster" gives Desktop, while null gives no
    // device type.
    const Case lenient[] = {
        {R"("mObIlE")", DeviceType::Mobile},
        {R"("MOBILE")", DeviceType::Mobile},
        {R"("Web")", DeviceType::Web},
        {R"("HEADLESS")", DeviceType::Headless},
        {R"("server")", DeviceType::Server},
        {R"("DeskTop")", DeviceType::Desktop},
        {R"("toaster")", DeviceType::Desktop},
        {R"("")", DeviceType::Desktop},
        {"null", std::nullopt},
        // A zero-width space makes it another name.
        {"\"SERVER\xe2\x80\x8b\"", DeviceType::Desktop},
    };
    for (const auto& c : lenient) {
        // The pasted value is the only part that changes, so a failure here comes from the device
        // type.
        auto r = RegisterDtoV2::deserialize(std::string(R"({"alias":"a","version":"2","deviceType":)") + c.json_value +
                                            R"(,"fingerprint":"f","port":1,"protocol":"http"})");
        // Must come before the next line, which reads the value through r; the error text is
        // fetched only when the check fails.
        ASSERT_TRUE(r) << c.json_value << ": " << r.error().message;
        EXPECT_EQ(r->device_type, c.want) << c.json_value;
    }
    // Full-width capitals lower-case to full-width letters: no name.
    EXPECT_EQ(device_type_lenient("\xef\xbc\xad\xef\xbc\xaf\xef\xbc\xa2\xef\xbc\xa9\xef\xbc\xac\xef\xbc\xa5"),
              DeviceType::Desktop);
    // Called directly, the function takes the bare name without JSON quotes.
    EXPECT_EQ(device_type_lenient("WEB"), DeviceType::Web);

    // Leaving both keys out is allowed: the device type stays empty and download becomes false.
    // That differs from "download":null, which is refused.
    auto missing =
        RegisterDtoV2::deserialize(R"({"alias":"a","version":"2","fingerprint":"f","port":1,"protocol":"http"})");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->device_type);
    EXPECT_FALSE(missing->download);

    // A plain name and an object with that name as key and null as value mean the same variant, so
    // both forms must end in the same checks.
    for (auto [text, want] :
         {std::pair{R"("MOBILE")", DeviceType::Mobile}, {R"({"SERVER":null})", DeviceType::Server}}) {
        auto r = RegisterDto::deserialize(std::string(R"({"alias":"a","version":"2","deviceType":)") + text +
                                          R"(,"token":"t","port":1,"protocol":"HTTPS"})");
        ASSERT_TRUE(r) << text << ": " << r.error().message;
        EXPECT_EQ(r->device_type, want);
        // The key is absent from the text, so this is the default and not a value that was read.
        EXPECT_FALSE(r->has_web_interface);
        EXPECT_EQ(r->protocol, Protocol::Https);
    }
    // The object form carries nothing but the name, so its value has to be null; a 1 in that place
    // fails the whole record.
    auto bad_object = RegisterDto::deserialize(
        R"({"alias":"a","version":"2","deviceType":{"MOBILE":1},"token":"t","port":1,"protocol":"HTTPS"})");
    EXPECT_FALSE(bad_object);
}

// Compares whole strings, which fixes key order, spacing and which keys are left out. A change of
// field order in a writer fails here even though readers would accept the result.
TEST(Records, WritersAreCompactOrderedAndOmitAbsent) {
    // The two empty optionals leave no key behind, while download is written although it is false.
    RegisterDtoV2 bare_reg{"Kobo", "2.1", std::nullopt, std::nullopt, "FP", 53317, Protocol::Https, false};
    EXPECT_EQ(
        to_json(bare_reg),
        R"({"alias":"Kobo","version":"2.1","fingerprint":"FP","port":53317,"protocol":"https","download":false})");

    RegisterDtoV2 full{"K\"o\\b\no\x01", "2.1", "Libra 2", DeviceType::Mobile, "FP", 1, Protocol::Http, true};
    EXPECT_EQ(
        to_json(full),
        R"({"alias":"K\"o\\b\no\u0001","version":"2.1","deviceModel":"Libra 2","deviceType":"mobile","fingerprint":"FP","port":1,"protocol":"http","download":true})");

    // Adds the announce flag to the registration; it is written as the last key, after download.
    auto m = MulticastMessageV2::from(full, true);
    std::string mj = to_json(m);
    EXPECT_TRUE(mj.ends_with(R"("download":true,"announce":true})")) << mj;
    auto back = MulticastMessageV2::deserialize(mj);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->announce);  // never read
    // Turning the message back into a registration must lose nothing, so the escaped alias has
    // passed through writer and reader unchanged.
    EXPECT_EQ(back->to_register(), full);

    FileDto f{"id1", "a.epub", 12, "application/epub+zip", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(to_json(f), R"({"id":"id1","fileName":"a.epub","size":12,"fileType":"application/epub+zip"})");
    EXPECT_EQ(to_json(FileMetadata{}), "{}");
    // One of the two times is set, so the nested object is written with that key alone, by the
    // same rule as the outer records.
    f.metadata = FileMetadata{"2024-05-01T10:20:30Z", std::nullopt};
    EXPECT_EQ(
        to_json(f),
        R"({"id":"id1","fileName":"a.epub","size":12,"fileType":"application/epub+zip","metadata":{"modified":"2024-05-01T10:20:30Z"}})");

    // Here a false flag is left out, unlike download in the version 2 records, and the device type
    // is written in upper case.
    RegisterResponseDto v3{"K", "2.1", std::nullopt, DeviceType::Mobile, "tok", false};
    EXPECT_EQ(to_json(v3), R"({"alias":"K","version":"2.1","deviceType":"MOBILE","token":"tok"})");
    // Only true brings the key into the text, behind the token.
    v3.has_web_interface = true;
    EXPECT_TRUE(to_json(v3).ends_with(R"("token":"tok","hasWebInterface":true})"));

    // Same state as above in the version 2 answer: its false download is written out.
    RegisterResponseDtoV2 resp{"K", "2.2", std::nullopt, std::nullopt, "", false};
    EXPECT_EQ(to_json(resp), R"({"alias":"K","version":"2.2","fingerprint":"","download":false})");

    ErrorResponse e{"PIN required"};
    EXPECT_EQ(to_json(e), R"({"message":"PIN required"})");
    NonceResponse n{"abc="};
    EXPECT_EQ(to_json(n), R"({"nonce":"abc="})");

    // Text that is not UTF-8 never makes invalid JSON.
    EXPECT_EQ(to_json(ErrorResponse{"a\xff"}), "{\"message\":\"a\xef\xbf\xbd\"}");
}

TEST(Records, NestedAndMaps) {
    // Null and {} are different answers: null means no metadata, while {} gives metadata whose two
    // times are both absent.
    auto meta_null = FileDto::deserialize(R"({"id":"1","fileName":"a","size":3,"fileType":"t","metadata":null})");
    ASSERT_TRUE(meta_null);
    EXPECT_FALSE(meta_null->metadata);
    auto meta_empty = FileDto::deserialize(R"({"id":"1","fileName":"a","size":3,"fileType":"t","metadata":{}})");
    ASSERT_TRUE(meta_empty);
    // The outer check is about the record and this one about its optional member; the two lines
    // below reach through both.
    ASSERT_TRUE(meta_empty->metadata);
    EXPECT_FALSE(meta_empty->metadata->modified);
    EXPECT_FALSE(meta_empty->metadata->accessed);

    // Keys of a map may repeat and the last one wins: a is first t1, then t3, and two entries
    // remain. A repeated field of a record is an error instead.
    auto twice = PrepareUploadResponseDtoV2::deserialize(R"({"sessionId":"s","files":{"a":"t1","b":"t2","a":"t3"}})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->files.size(), 2u);
    EXPECT_EQ(twice->files.at("a"), "t3");

    PrepareUploadRequestDtoV2 offer;
    offer.info = {"K", "2.1", std::nullopt, DeviceType::Mobile, "FP", 53317, Protocol::Https, false};
    // The two files fill different optional fields, one hash and metadata, the other a preview,
    // and one is empty with a name outside ASCII. A field lost or swapped on the way breaks the
    // comparison of the whole offer.
    offer.files["f1"] = FileDto{"f1",
                                "a b.epub",
                                1u << 20,
                                "application/epub+zip",
                                "ab12",
                                std::nullopt,
                                FileMetadata{"2024-05-01T10:20:30.5+02:00", "2024-05-02T00:00:00Z"}};
    offer.files["f2"] = FileDto{"f2", "ä.txt", 0, "text/plain", std::nullopt, "preview", std::nullopt};
    std::string j = to_json(offer);
    EXPECT_TRUE(j.starts_with(R"({"info":{"alias":"K")")) << j;
    auto back = PrepareUploadRequestDtoV2::deserialize(j);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, offer);

    // Without the key the list is empty; the table above shows that "args":null is refused.
    auto show = ShowRequest::deserialize("{}");
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->args.empty());
    auto show2 = ShowRequest::deserialize(R"({"args":["a","b"]})");
    ASSERT_TRUE(show2);
    EXPECT_EQ(show2->args, (std::vector<std::string>{"a", "b"}));
}

// A body of the largest size a route reads costs the reader a bounded
// number of tokens: nesting past 64 levels and more than 131,072 values are
// refused as they are met, while an offer of the same size with thousands of
// files reads whole.
TEST(Records, DepthAndValueCountsAreBounded) {
    // Drops the closing brace so that the helpers can add an "extra" key and close the object
    // themselves.
    const std::string reg = std::string(kReg).substr(0, std::strlen(kReg) - 1);
    // For 2 levels the added part is ,"extra":[[]] and the brace that closes the record.
    auto nested = [&](std::size_t levels) {
        return reg + R"(,"extra":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    // The first zero is already in the literal, so the loop starts at 1: n of 3 gives [0,0,0].
    auto zeros = [&](std::size_t n) {
        std::string z = reg + R"(,"extra":[0)";
        for (std::size_t i = 1; i < n; ++i) z += ",0";
        return z + "]}";
    };
    const auto read = reader<RegisterDtoV2>();
    // The record's own object is a level too: 63 arrays inside it make 64, which is still allowed,
    // and 64 arrays make 65.
    EXPECT_EQ(read(nested(63)), "ok") << "an unknown key's value is skipped whole";
    EXPECT_EQ(read(nested(64)), "recursion limit exceeded");
    // The brackets are never closed, so a reader that went on to the end would report a syntax
    // error. Getting the nesting error shows that it stopped earlier.
    EXPECT_EQ(read(std::string(1 << 20, '[')), "recursion limit exceeded");
    // 100,000 values lie under the bound of 131,072 and 200,000 over it. The last call has 524,288
    // zeros at two bytes each, about a mebibyte of text.
    EXPECT_EQ(read(zeros(100000)), "ok");
    EXPECT_EQ(read(zeros(200000)), "too many values");
    EXPECT_EQ(read(zeros(512 * 1024)), "too many values");

    PrepareUploadRequestDtoV2 offer;
    offer.info = {"K", "2.1", std::nullopt, DeviceType::Mobile, "FP", 53317, Protocol::Https, false};
    // Runs on the size of the map, which grows by one each time because the ids differ, so i goes
    // from 0 to 5999.
    for (int i = 0; offer.files.size() < 6000; ++i) {
        std::string id = "file-" + std::to_string(i);
        offer.files[id] = FileDto{id,           "book " + std::to_string(i) + ".epub",
                                  1000,         "application/epub+zip",
                                  std::nullopt, std::nullopt,
                                  std::nullopt};
    }
    std::string big = to_json(offer);
    // Keeps the offer under the mebibyte that the refused bodies reach, so what sets them apart is
    // the number of values: 6,000 files of four plain fields hold 24,000.
    ASSERT_LT(big.size(), 1u << 20);
    auto back = PrepareUploadRequestDtoV2::deserialize(big);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->files.size(), 6000u);
}
