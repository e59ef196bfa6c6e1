#include "game/name_rule.h"

#include "orvell_platform/text.h"

namespace velmar_dozuvurez {

bool is_ordinary_file_name(std::string_view name) {
    if (name.empty() || name.size() > 200) return false;
    if (name.front() == '.') return false;
    if (name.back() == ' ' || name.back() == '.') return false;
    std::size_t i = 0;
    while (i < name.size()) {
        // Bytes that are not UTF-8 read as U+FFFD and pass; an offered name
        // comes out of the JSON reader, which admits only UTF-8.
        char32_t c = orvell_platform::text::decode_utf8(name, i);
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                return false;
            default:
                break;
        }
    }
    return true;
}

namespace network {

bool any_unordinary_file_name(const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files) {
    for (const auto& [id, file] : files) {
        if (!is_ordinary_file_name(file.file_name)) return true;
    }
    return false;
}

}  // namespace network
}  // namespace velmar_dozuvurez
