// Plain texts as owners have them, made at test time: words written in
// UTF-8 and turned by iconv into the code page or the marked UTF-16 the
// text is kept in, and a text of 10 MB with no line end. Each case says the
// log line naming the encoding the engine took and the words its first page
// must show, read back from the glass by tesseract in the text's language.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace reader_test {

struct CodedText {
    const char* name;  // the case as ctest lists it
    const char* file;
    const char* iconv;  // iconv's name of the encoding; empty: the words are written as they are
    std::string mark;   // written before the bytes iconv gave
    const char* taken;  // what the log says the text is read as, and how it was told
    const char* lang;   // tesseract's language for the page
    std::string text;   // the words, in UTF-8; empty for the line of 10 MB
    std::vector<std::string> shown;  // what the first page reads as, white space aside
};

inline void PrintTo(const CodedText& c, std::ostream* os) { *os << c.name; }

inline std::vector<CodedText> coded_texts() {
    const std::string pushkin =
        "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный - пора, красавица, проснись: открой "
        "сомкнуты негой взоры навстречу северной Авроры, звездою севера явись!\n\n"
        "Вечор, ты помнишь, вьюга злилась, на мутном небе мгла носилась; луна, как бледное пятно, сквозь тучи "
        "мрачные желтела, и ты печальная сидела.\n";
    const std::string lermontov =
        "Белеет парус одинокой в тумане моря голубом. Что ищет он в стране далёкой? Что кинул он в краю "
        "родном?\n\nИграют волны, ветер свищет, и мачта гнётся и скрипит; увы, он счастия не ищет и не от "
        "счастия бежит.\n";
    const std::string tyutchev =
        "Люблю грозу в начале мая, когда весенний, первый гром, как бы резвяся и играя, грохочет в небе "
        "голубом.\n\nГремят раскаты молодые, вот дождик брызнул, пыль летит, повисли перлы дождевые, и солнце "
        "нити золотит.\n";
    const std::string soseki =
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        "泣いていた事だけは記憶している。\n\n吾輩はここで始めて人間というものを見た。\n";
    const std::string laozi =
        "道可道，非常道。名可名，非常名。无名天地之始，有名万物之母。故常无欲，以观其妙；常有欲，以观其徼。\n\n"
        "此两者同出而异名，同谓之玄。玄之又玄，众妙之门。\n";
    return {
        {"Cp1251Russian", "ru-cp1251.txt", "CP1251", "", "WINDOWS-1251 (detected)", "rus", pushkin,
         {"Мороз", "солнце", "чудесный", "красавица", "северной"}},
        {"Koi8rRussian", "ru-koi8r.txt", "KOI8-R", "", "KOI8-R (detected)", "rus", lermontov,
         {"Белеет", "парус", "одинокой", "тумане", "голубом"}},
        {"Utf16leRussianWithItsMark", "ru-utf16le.txt", "UTF-16LE", "\xFF\xFE", "UTF-16LE (its byte-order mark)",
         "rus", tyutchev, {"Люблю", "грозу", "начале", "весенний", "грохочет"}},
        {"ShiftJisJapanese", "ja-sjis.txt", "SHIFT_JIS", "", "CP932 (detected)", "jpn", soseki,
         {"猫である", "名前はまだ無い", "見当がつかぬ", "記憶している"}},
        {"Gb18030Chinese", "zh-gb18030.txt", "GB18030", "", "GB18030 (detected)", "chi_sim", laozi,
         {"道可道", "非常道", "天地之始", "万物之母"}},
        {"TenMegabytesOnOneLine", "one-line.txt", "", "", "UTF-8 (its bytes are UTF-8)", "eng", "",
         {"Heretheonelineofthistextbegins.", "Theredfoxranpastanoldoaktree.Theredfox"}},
    };
}

// A line of about bytes with no line end: a sentence that says where it
// begins, then one sentence again and again, in words tesseract reads
// surely (it misreads 0 and 1 in numbered words).
inline std::string one_line(std::size_t bytes) {
    std::string line = "Here the one line of this text begins. ";
    line.reserve(bytes + 64);
    while (line.size() < bytes) line += "The red fox ran past an old oak tree. ";
    return line;
}

// The text of c written in dir; nothing when iconv would not make it.
inline std::optional<std::filesystem::path> make_coded_text(const std::filesystem::path& dir, const CodedText& c) {
    const std::filesystem::path book = dir / c.file;
    if (!*c.iconv) {
        std::ofstream(book, std::ios::binary) << one_line(10u << 20);
        return book;
    }
    const std::filesystem::path utf8 = dir / (std::string(c.file) + ".utf8");
    std::ofstream(utf8, std::ios::binary) << c.text;
    std::ofstream(book, std::ios::binary) << c.mark;
    const std::string cmd = "iconv -f UTF-8 -t " + std::string(c.iconv) + " '" + utf8.string() + "' >> '" +
                            book.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    return book;
}

// The log line that names the encoding taken.
inline std::string taken_line(const CodedText& c) {
    return "crengine: " + std::string(c.file) + " is read as " + c.taken + ".";
}

// Whether tesseract's language for c is installed.
inline bool can_read(const CodedText& c) {
    const std::string cmd = "tesseract --list-langs 2>/dev/null | grep -qx '" + std::string(c.lang) + "'";
    return std::system(cmd.c_str()) == 0;
}

// The words of c's first page that a reading of the glass lacks (white
// space taken out, as tesseract spaces ideographs apart, and a word
// hyphenated at a line's end made whole again), each on its own line; empty
// when it shows them all.
inline std::string missing_from(const std::string& seen, const CodedText& c) {
    std::string flat;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const char ch = seen[i];
        if (ch == '-' && i + 1 < seen.size() && seen[i + 1] == '\n') continue;
        if (ch != ' ' && ch != '\n' && ch != '\t' && ch != '\f') flat += ch;
    }
    std::string missing;
    for (const std::string& w : c.shown)
        if (flat.find(w) == std::string::npos) missing += w + "\n";
    return missing;
}

}  // namespace reader_test
