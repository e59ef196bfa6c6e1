// An HTML page that fetches pictures or stylesheets from beside its file,
// laid out from memory: MuPDF 1.21 reads an HTML page's pictures and
// stylesheets only from beside the file it opened, so such a page goes to
// MuPDF as an EPUB of the page alone, whose other files are the ones the
// page names from its folder, read from there only when MuPDF asks.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "loaders.h"
#include "mu.h"
#include "orvell_platform_linux/log.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// The members the copy holds of its own; a file of the page's folder of
// the same name is left out (MuPDF would find the copy's first).
constexpr const char* kPageMember = "orvell-page.html";
constexpr const char* kPackageMember = "orvell-page.opf";

bool own_member(std::string_view name) {
    return name == "mimetype" || name == "META-INF/container.xml" || name == kPageMember || name == kPackageMember;
}

bool starts_with_nocase(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && std::equal(head.begin(), head.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// The addresses of a stylesheet's url(...) terms, quoted or not.
std::vector<std::string> css_urls(std::string_view css) {
    std::vector<std::string> out;
    for (std::size_t at = 0; (at = css.find("url(", at)) != std::string_view::npos;) {
        at += 4;
        while (at < css.size() && std::isspace(static_cast<unsigned char>(css[at]))) ++at;
        const char quote = at < css.size() && (css[at] == '"' || css[at] == '\'') ? css[at] : 0;
        if (quote) ++at;
        const std::size_t end = css.find(quote ? quote : ')', at);
        if (end == std::string_view::npos) break;
        std::string_view url = css.substr(at, end - at);
        while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.remove_suffix(1);
        out.emplace_back(url);
        at = end;
    }
    return out;
}

// A folder's name as MuPDF's fz_dirname gives it: "." for a name with none.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

}  // namespace

std::string beside_name(const std::string& base, std::string_view ref) {
    std::string name = base + "/" + std::string(ref.substr(0, std::min(ref.find('\0'), ref.size())));
    mu_clean_name(name.data());
    name.resize(std::char_traits<char>::length(name.c_str()));
    return name;
}

std::vector<BesideFile> files_beside(std::string_view page, const std::string& folder) {
    std::vector<BesideFile> out;
    std::unordered_set<std::string> seen;
    std::uint64_t total = 0;
    bool said = false;
    // The file MuPDF's own open of the page would read for a name: the
    // folder's path and the name, joined as its directory archive joins
    // them. Only a regular file is taken (never a device or a pipe, which
    // MuPDF would read without end), within the bounds.
    auto take = [&](const std::string& base, std::string_view ref) -> const BesideFile* {
        if (ref.empty() || ref.front() == '#' || starts_with_nocase(ref, "data:")) return nullptr;
        std::string name = beside_name(base, ref);
        if (name.empty() || name == "." || name.size() >= kBesideNameMost || own_member(name) ||
            !seen.insert(name).second)
            return nullptr;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
        const auto size = std::uint64_t(st.st_size);
        if (size > kBesideFileMost) {
            orvell_platform_linux::log::say("crengine: " + path + " is left out of its page: it is " +
                                            std::to_string((size + (1u << 20) - 1) >> 20) + " MB, more than the " +
                                            std::to_string(kBesideFileMost >> 20) +
                                            " MB a file beside a page is read to");
            return nullptr;
        }
        if (out.size() >= kBesideFilesMost || total + size > kBesideTotalMost) {
            if (!said)
                orvell_platform_linux::log::say("crengine: " + path + " and the files after it are left out of " +
                                                "their page: it names more than " + std::to_string(kBesideFilesMost) +
                                                " files beside it, or more than " +
                                                std::to_string(kBesideTotalMost >> 20) + " MB of them");
            said = true;
            return nullptr;
        }
        total += size;
        out.push_back({std::move(name), path, size});
        return &out.back();
    };
    std::vector<BesideFile> sheets;
    xml::Scanner s(page);
    for (xml::Token t; s.next(t);) {
        if (t.kind != xml::Kind::Start) continue;
        const std::string element = lower(xml::local_name(t.name));
        const bool sheet = element == "link" && lower(xml::attr(t, "rel")).find("stylesheet") != std::string::npos;
        for (const auto& a : t.attrs) {
            const std::string attr = lower(xml::local_name(a.name));
            const bool names_file = attr == "src" || (attr == "href" && (element == "link" || element == "image")) ||
                                    (attr == "data" && element == "object");
            if (!names_file) continue;
            // As MuPDF takes the value: its references replaced, its
            // spaces kept (a file's name may hold them).
            const std::string ref = xml::unescape(a.value);
            if (const BesideFile* f = take(".", ref); f && sheet) sheets.push_back(*f);
        }
    }
    // Fonts a <style> element names, and those of the linked stylesheets,
    // which MuPDF finds from the stylesheet's own folder.
    for (const auto& url : css_urls(page)) take(".", url);
    for (const BesideFile& sheet : sheets) {
        std::ifstream in(sheet.path, std::ios::binary);
        std::string css(std::size_t(std::min<std::uint64_t>(sheet.size, kBesideSheetRead)), '\0');
        in.read(css.data(), std::streamsize(css.size()));
        css.resize(std::size_t(in.gcount()));
        for (const auto& url : css_urls(css)) take(folder_of(sheet.name), url);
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
        ZipFile z{f.name, {}};
        z.file = f.path;
        z.file_size = std::uint32_t(f.size);
        zip.push_back(z);
    }
    lay_out_zip(zip, out);
}

}  // namespace crengine_shim
