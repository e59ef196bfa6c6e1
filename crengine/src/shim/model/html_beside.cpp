// An HTML page that fetches pictures or stylesheets from beside its file,
// laid out from memory: MuPDF 1.21 reads an HTML page's pictures and
// stylesheets only from beside the file it opened, so such a page goes to
// MuPDF as an EPUB of the page alone, whose other files are the ones the
// page names from its folder, read from there only when MuPDF asks.
//
// Every file the page names is found by the confined walk
// (confined_path.cpp), the stylesheets' own by their url() terms
// (css_urls.cpp).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "beside_parts.h"
#include "loaders.h"
#include "orvell_platform_linux/log.h"
#include "xml.h"

namespace crengine_shim {

namespace {

using confined::find_inside;
using confined::first_bytes;
using confined::held_to;
using confined::HeldTo;
using confined::inside_root;
using orvell_platform::UniqueFd;

// The members the copy holds of its own; a file of the page's folder of
// the same name is left out (MuPDF would find the copy's first).
constexpr const char* kPageMember = "orvell-page.html";
constexpr const char* kPackageMember = "orvell-page.opf";

bool own_member(std::string_view name) {
    return name == "mimetype" || name == "META-INF/container.xml" || name == kPageMember || name == kPackageMember;
}

// A folder's name as MuPDF's fz_dirname gives it: "." for a name with none.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

}  // namespace

std::vector<BesideFile> files_beside(std::string_view page, const std::string& folder) {
    std::vector<BesideFile> out;
    std::unordered_set<std::string> seen;
    std::uint64_t total = 0, sheets_kept = 0;
    bool said = false;
    const HeldTo held = held_to(folder);
    // The file for a name: the folder's path and the name, joined as
    // MuPDF's directory archive joins them, found inside the root. Only a
    // regular file is taken (never a device or a pipe, which MuPDF would
    // read without end), within the bounds.
    auto take = [&](const std::string& base, std::string_view ref, bool sheet) -> const BesideFile* {
        if (ref.empty() || ref.front() == '#' || starts_with_nocase(ref, "data:")) return nullptr;
        std::string name = beside_name(base, ref);
        if (name.empty() || name == "." || name.size() >= kBesideNameMost || own_member(name) ||
            !seen.insert(name).second)
            return nullptr;
        const auto rel = inside_root(held, name);
        if (!rel) {
            orvell_platform_linux::log::say("crengine: " + name + " is left out of its page: it lies outside " +
                                            held.root);
            return nullptr;
        }
        const auto found = find_inside(held, *rel);
        if (!found) return nullptr;
        const std::uint64_t size = found->size;
        if (size > kBesideFileMost) {
            orvell_platform_linux::log::say("crengine: " + found->path + " is left out of its page: it is " +
                                            std::to_string((size + (1u << 20) - 1) >> 20) + " MB, more than the " +
                                            std::to_string(kBesideFileMost >> 20) +
                                            " MB a file beside a page is read to");
            return nullptr;
        }
        if (out.size() >= kBesideFilesMost || total + size > kBesideTotalMost) {
            if (!said)
                orvell_platform_linux::log::say("crengine: " + found->path + " and the files after it are left out " +
                                                "of their page: it names more than " +
                                                std::to_string(kBesideFilesMost) + " files beside it, or more than " +
                                                std::to_string(kBesideTotalMost >> 20) + " MB of them");
            said = true;
            return nullptr;
        }
        BesideFile f{std::move(name), found->path, size, found->dev, found->ino, {}};
        if (sheet) {
            // Opened once, its first bytes read for the fonts it names; a
            // small sheet keeps them, and is not opened again.
            UniqueFd fd(open_beside(f.path, f.dev, f.ino));
            if (!fd) return nullptr;
            std::string css = first_bytes(fd.get(), std::size_t(std::min<std::uint64_t>(size, kBesideSheetRead)));
            const std::size_t got = css.size();
            if (got == size && sheets_kept + got <= kBesideSheetRead) {
                sheets_kept += got;
                f.bytes = std::move(css);
                f.kept = true;
            } else {
                f.bytes = std::move(css);
            }
        }
        total += size;
        out.push_back(std::move(f));
        return &out.back();
    };
    std::vector<std::size_t> sheets;
    xml::Scanner s(page);
    std::vector<std::string> styles;
    std::size_t style_from = std::string_view::npos;
    for (xml::Token t; s.next(t);) {
        if (t.kind == xml::Kind::End && style_from != std::string_view::npos &&
            lower(xml::local_name(t.name)) == "style") {
            styles.emplace_back(page.substr(style_from, t.begin - style_from));
            style_from = std::string_view::npos;
        }
        if (t.kind != xml::Kind::Start) continue;
        const std::string element = lower(xml::local_name(t.name));
        if (element == "style" && !t.self_closing) style_from = t.end;
        const bool sheet = element == "link" && lower(xml::attr(t, "rel")).find("stylesheet") != std::string::npos;
        for (const auto& a : t.attrs) {
            const std::string attr = lower(xml::local_name(a.name));
            if (attr == "style") styles.push_back(xml::unescape(a.value));
            const bool names_file = attr == "src" || (attr == "href" && (element == "link" || element == "image")) ||
                                    (attr == "data" && element == "object");
            if (!names_file) continue;
            // As MuPDF takes the value: its references replaced, its
            // spaces kept (a file's name may hold them).
            const std::string ref = xml::unescape(a.value);
            if (const BesideFile* f = take(".", ref, sheet); f && sheet) sheets.push_back(std::size_t(f - out.data()));
        }
    }
    // Fonts and pictures the page's own styles name, and those of the
    // linked stylesheets, which MuPDF finds from the stylesheet's own folder.
    for (const auto& style : styles)
        for (const auto& url : css_urls(style)) take(".", url, false);
    for (const std::size_t k : sheets) {
        const std::string css = out[k].bytes, base = folder_of(out[k].name);
        if (!out[k].kept) std::string().swap(out[k].bytes);
        for (const auto& url : css_urls(css)) take(base, url, false);
    }
    return out;
}

void page_copy_with_beside(std::string_view page, const std::string& title, const std::vector<BesideFile>& files,
                           PreparedCopy& out) {
    const std::string& container = out.owned.emplace_back(
        std::string("<?xml version=\"1.0\"?><container version=\"1.0\" "
                    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"") +
        kPackageMember + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>");
    const std::string& package = out.owned.emplace_back(
        std::string("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
                    "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>") +
        xml::escape(title) + "</dc:title></metadata><manifest><item id=\"page\" href=\"" + kPageMember +
        "\" media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"page\"/></spine></package>");
    std::vector<ZipFile> zip = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", container},
        {kPackageMember, package},
        {kPageMember, page},
    };
    for (const BesideFile& f : files) {
        // A stylesheet read whole when it was found goes in as its bytes.
        if (f.kept) {
            zip.push_back({f.name, out.owned.emplace_back(f.bytes)});
            continue;
        }
        ZipFile z{f.name, {}};
        z.file = f.path;
        z.file_size = std::uint32_t(f.size);
        z.file_dev = f.dev;
        z.file_ino = f.ino;
        zip.push_back(z);
    }
    lay_out_zip(zip, out);
}

}  // namespace crengine_shim
