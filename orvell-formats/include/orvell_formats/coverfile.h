// The cover picture an EPUB declares, read straight out of its ZIP
// container without the document engine: container.xml names the package
// document, the package document names the cover (a picture, or an XHTML
// page holding one), and the picture's header gives its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_formats/zip.h"

namespace orvell_formats::coverfile {

using orvell_platform::Result;

struct Cover {
    std::string bytes;  // the picture file exactly as stored in the book (PNG or JPEG)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Member budgets: no member is read whose stored or inflated size is larger.
inline constexpr std::uint64_t kContainerBudget = 1u << 20;
inline constexpr std::uint64_t kPackageBudget = 2u << 20;
inline constexpr std::uint64_t kPictureBudget = 16u << 20;
inline constexpr std::uint64_t kLargestPicture = 20'000'000;  // pixels

// The one bound every road that decodes a picture asks first (a cover, a
// page's pictures, a picture fitted to the page): a picture says its size
// in a few header bytes, and a small file that says 60,000 by 60,000 would
// unpack to gigabytes. Nothing when width x height may be decoded, else the
// sentence that says why not.
std::optional<std::string> too_large(std::uint64_t width, std::uint64_t height);

// The book's cover; nothing when the book is not an EPUB or has no usable
// cover; an error when the book is damaged or unreadable.
Result<std::optional<Cover>> read(const std::filesystem::path& book);

// One member of an opened archive within a budget: "missing cover member
// {name}", "cover member exceeds budget", or the ZIP reader's error.
Result<std::string> member(const zip::Archive& archive, const std::filesystem::path& book, std::string_view name,
                           std::uint64_t budget);

// The cover's href from the package document (entities replaced): the
// manifest's cover-image item, else the item a cover meta names, else the
// guide's cover reference.
std::optional<std::string> declared(std::string_view package);

// An href made into a member path relative to the member that names it;
// nothing for empty, absolute, scheme-carrying or root-escaping hrefs.
std::optional<std::string> resolve(std::string_view base_member, std::string_view href);

// Width and height from a PNG or JPEG header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions(std::string_view bytes);

// The tags of a document whose element name, prefix ignored, is exactly
// name, in document order. Comments and CDATA are skipped, and a ">" inside
// a quoted attribute value does not end a tag.
class Tags {
public:
    Tags(std::string_view text, std::string_view name) : text_(text), name_(name) {}
    std::optional<std::string_view> next();

private:
    std::string_view text_;
    std::string_view name_;
    std::size_t pos_ = 0;
};
inline Tags tags(std::string_view text, std::string_view name) { return Tags(text, name); }

// Whether bytes are UTF-8, and if not, the decoder's sentence: "invalid
// utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8 byte
// sequence from index {i}".
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace orvell_formats::coverfile
