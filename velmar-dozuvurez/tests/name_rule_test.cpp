#include "game/name_rule.h"

#include <gtest/gtest.h>

using velmar_dozuvurez::is_ordinary_file_name;

TEST(NameRule, Cases) {
    struct Case {
        std::string name;
        bool ordinary;
    };
    std::string two_byte_100, three_byte_67;
    for (int i = 0; i < 100; ++i) two_byte_100 += "\u00e9";  // 200 bytes
    for (int i = 0; i < 67; ++i) three_byte_67 += "\u20ac";  // 201 bytes, 67 characters
    const Case cases[] = {
        {"", false},
        {std::string(200, 'a'), true},
        {std::string(201, 'a'), false},
        {two_byte_100, true},
        {three_byte_67, false},
        {".profile", false},
        {"..", false},
        {"x.", false},
        {"x ", false},
        {" leading space.epub", true},
        {"archive.tar.gz", true},
        {"README", true},
        {"a/b.epub", false},
        {"../x", false},
        {"C:book.epub", false},
        {"why?.pdf", false},
        {"say \"hi\".txt", false},
        {"back\\slash", false},
        {"star*.txt", false},
        {"a<b", false},
        {"a>b", false},
        {"a|b", false},
        {"tab\there", false},
        {"line\nfeed", false},
        {std::string("nul\0x", 5), false},
        {"del\x7f", false},
        {"next\u0085line", false},
        {"no\u00a0break.epub", true},
        {"CON", true},
        {"com1.txt", true},
        {"lpt9", true},
        {"Caf\u00e9 \u2014 \u201cquoted\u201d \U0001F4DA.epub", true},
        {"#%&'()+,;=[]{}^`~!@.txt", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_ordinary_file_name(c.name), c.ordinary) << c.name;
}

TEST(NameRule, AnyInARequest) {
    using dozuvurez::model::FileDto;
    dozuvurez::model::IdMap<FileDto> files;
    EXPECT_FALSE(velmar_dozuvurez::network::any_unordinary_file_name(files)) << "no files: nothing breaks the rule";
    files["a"] = FileDto{"a", "fine.epub", 1, "x", {}, {}, {}};
    files["b"] = FileDto{"b", "also fine.pdf", 1, "x", {}, {}, {}};
    EXPECT_FALSE(velmar_dozuvurez::network::any_unordinary_file_name(files));
    files["z"] = FileDto{"z", ".hidden", 1, "x", {}, {}, {}};
    EXPECT_TRUE(velmar_dozuvurez::network::any_unordinary_file_name(files)) << "the last file decides";
}
