// Title, author, series and description of an EPUB from its package
// document, found by scanning the text (no XML parser): the session's
// library reads these for every book without opening it in the engine.
#include <algorithm>

#include "orvell_formats/decimal_text.h"
#include "orvell_formats/epub.h"
#include "orvell_formats/zip.h"

#include "orvell_platform/text.h"

namespace orvell_formats::epub {
namespace {

namespace text = orvell_platform::text;
using orvell_platform::ErrorKind;
using orvell_platform::fail;

// Members are read whole, but no larger than this: a package document of a
// real book is a few hundred kilobytes, and an archive may claim (and
// inflate to) gigabytes.
constexpr std::uint64_t kLargestMember = 16u << 20;

orvell_platform::Error damaged(std::string s) { return {ErrorKind::InvalidData, std::move(s)}; }

// Both sizes are tested before the read, because the stated size and the compressed size are
// separate fields of the entry and either may be too large.
Result<std::string> member_text(const std::filesystem::path& book, const zip::Entry& entry) {
    if (entry.size > kLargestMember || entry.compressed_size > kLargestMember) {
        return fail(damaged(entry.name + " is larger than " + std::to_string(kLargestMember) + " bytes"));
    }
    auto bytes = zip::Archive::read(book, entry);
    if (!bytes) return fail(bytes.error());
    return text::lossy_utf8(*bytes);
}

// The index of a series: the whole part of a number such as "2", " 3 ",
// "4.5" or "+7".
std::optional<std::uint32_t> series_number(std::string_view s) {
    s = text::trim(s);
    // Trimmed before the cut, so " 4.5 " gives "4". Without a dot find returns npos and the whole
    // text is kept.
    s = s.substr(0, s.find('.'));
    return detail::parse_u32(s);
}

}  // namespace

// Follows the container file to the package document and returns the latter's text. Every failure
// along the way, from an archive that cannot be opened to a path that names no member, ends in an
// error; metadata, description and version all start here.
Result<std::string> package_document(const std::filesystem::path& book) {
    auto archive = zip::Archive::open(book);
    if (!archive) return fail(archive.error());
    const zip::Entry* container = archive->find(kContainerPath);
    if (!container) return fail(damaged("there is no " + std::string(kContainerPath) + " in it, so it is not an EPUB"));
    auto container_text = member_text(book, *container);
    if (!container_text) return fail(container_text.error());
    const std::optional<std::string> full_path = package_path(*container_text);
    if (!full_path) return fail(damaged(std::string(kContainerPath) + " names no package document"));
    const zip::Entry* package = archive->find(*full_path);
    if (!package) {
        return fail(damaged(std::string(kContainerPath) + " names " + *full_path + ", which is not in the archive"));
    }
    return member_text(book, *package);
}

// Text of the first non-empty-tag element with this name, whatever its prefix: "<dc:title>Tom
// &amp; Ann</dc:title>" gives "Tom & Ann". The text runs to the next "</", whichever element that
// closes.
std::optional<std::string> element_text(std::string_view s, std::string_view name) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lt = s.find('<', pos);
        if (lt == std::string_view::npos) return std::nullopt;
        const std::size_t gt = s.find('>', lt + 1);
        if (gt == std::string_view::npos) return std::nullopt;
        const std::string_view tag = s.substr(lt + 1, gt - lt - 1);
        pos = gt + 1;
        // A self-closing tag holds no text; taking it would return what follows it in the
        // document.
        if (!tag.empty() && (tag.front() == '!' || tag.front() == '/' || tag.front() == '?' || tag.back() == '/')) {
            continue;
        }
        if (!name_matches(tag, name)) continue;
        const std::size_t close = s.find("</", gt + 1);
        if (close == std::string_view::npos) return std::nullopt;
        // The end is searched in the raw text and entities are replaced afterwards, so an escaped
        // "&lt;/p&gt;" in the content does not end it.
        return unentity(s.substr(gt + 1, close - gt - 1));
    }
}

namespace {

// Each "<meta" tag of the text in turn: the tag text and where its element
// text starts.
struct MetaTags {
    std::string_view s;
    std::size_t pos = 0;

    std::optional<std::pair<std::string_view, std::size_t>> next() {
        // This also stops at "<metadata", since only the start of the name is compared. The
        // callers then pick out the tags they want by attribute.
        const std::size_t at = s.find("<meta", pos);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t gt = s.find('>', at);
        if (gt == std::string_view::npos) return std::nullopt;
        pos = gt + 1;
        // The tag text begins after "<". The offset counts from the start of s, so a caller can go
        // on reading in the whole text.
        return std::pair{s.substr(at + 1, gt - at - 1), gt + 1};
    }
};

}  // namespace

// Content of the first meta whose attribute name equals value and which has a content attribute. A
// match without content is passed over and the search goes on.
std::optional<std::string> meta_content(std::string_view s, std::string_view name, std::string_view value) {
    MetaTags metas{s};
    while (auto meta = metas.next()) {
        auto attr = attribute(meta->first, name);
        if (!attr || *attr != value) continue;
        if (auto content = attribute(meta->first, "content")) return unentity(*content);
    }
    return std::nullopt;
}

// Reads a property in either of two forms: from a content attribute, or from the element's text as
// in <meta property="group-position">2</meta>. An absent or blank attribute leads on to the second
// form.
std::optional<std::string> meta_property(std::string_view s, std::string_view property) {
    auto content = meta_content(s, "property", property);
    if (content && !text::trim(*content).empty()) return content;
    // A new scanner, because the text form is searched from the start of the document again.
    MetaTags metas{s};
    while (auto meta = metas.next()) {
        const std::string_view tag = meta->first;
        if (!tag.empty() && tag.back() == '/') continue;
        auto attr = attribute(tag, "property");
        if (!attr || *attr != property) continue;
        const std::size_t close = s.find("</", meta->second);
        if (close == std::string_view::npos) return std::nullopt;
        return unentity(s.substr(meta->second, close - meta->second));
    }
    return std::nullopt;
}

// Drops markup and then collapses the spaces of what is left. Nothing is put in place of a tag, so
// "a<br>b" becomes "ab".
std::string plain_text(std::string_view s) {
    std::string out;
    std::size_t depth = 0;
    for (char c : s) {
        if (c == '<')
            ++depth;
        else if (c == '>')
            depth -= depth > 0 ? 1 : 0;
        else if (depth == 0)
            out += c;
    }
    return text::collapse_spaces(out);
}

// Missing fields do not fail: title and author become empty, and the series fields keep their
// defaults.
BookMeta metadata_of(std::string_view package) {
    BookMeta m;
    m.title = element_text(package, "title").value_or("");
    m.author = element_text(package, "creator").value_or("");
    std::optional<std::string> index;
    // The series name and its index are taken from the same scheme. When the calibre name is
    // present its index is used even if that is missing, so a group position is not paired with
    // another series' name.
    if (auto series = meta_content(package, "name", "calibre:series")) {
        m.series = *series;
        index = meta_content(package, "name", "calibre:series_index");
    } else if (auto collection = meta_property(package, "belongs-to-collection")) {
        m.series = *collection;
        index = meta_property(package, "group-position");
    }
    // An index that is no number leaves series_index as it was; "4.5" is stored as 4.
    if (index) m.series_index = series_number(*index);
    m.title = text::collapse_spaces(m.title);
    m.author = text::collapse_spaces(m.author);
    m.series = text::collapse_spaces(m.series);
    return m;
}

Result<BookMeta> metadata(const std::filesystem::path& book) {
    auto package = package_document(book);
    if (!package) return fail(package.error());
    return metadata_of(*package);
}

Result<std::string> description(const std::filesystem::path& book) {
    auto package = package_document(book);
    if (!package) return fail(package.error());
    // Descriptions often carry escaped HTML. element_text turns "&lt;p&gt;Hi&lt;/p&gt;" into
    // "<p>Hi</p>", and plain_text then leaves "Hi", so the order of the two matters. A book
    // without a description gives empty text, not an error.
    return plain_text(element_text(*package, "description").value_or(""));
}

Result<std::string> version(const std::filesystem::path& book) {
    auto package = package_document(book);
    if (!package) return fail(package.error());
    // The tag is a view into *package, which stays alive until the function returns.
    auto tag = find_tag(*package, "package");
    if (!tag) return fail(damaged("no <package> element"));
    auto v = attribute(*tag, "version");
    // A package element without a version attribute counts as 2.0, while a missing package element
    // is an error.
    if (!v) return std::string("2.0");
    return std::string(text::trim(*v));
}

}  // namespace orvell_formats::epub
