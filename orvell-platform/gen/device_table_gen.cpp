// Writes the device table as a C header for the programs that cannot link
// the platform library (the C tools), so they learn each device's facts
// from the same table the C++ programs read instead of comparing model
// strings of their own.
//
//   orvell_device_table_gen OUTPUT.h
#include <cstdio>
#include <string>
#include <string_view>

#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"

namespace {

namespace op = orvell_platform;

// The switch has no default, so a compiler that warns of unhandled enumerators points here when a
// kind is added. The name goes into both the enum declaration and the table rows, which keeps the
// two in step. A kind needs its case before the table uses it: callers append the result to a
// std::string, which must not be given a null pointer.
const char* panel_kind_name(op::PanelKind k) {
    switch (k) {
        case op::PanelKind::KoboEpdc:
            return "ORVELL_PANEL_KOBO_EPDC";
        case op::PanelKind::RemarkableEpdc:
            return "ORVELL_PANEL_REMARKABLE_EPDC";
        case op::PanelKind::Swtcon:
            return "ORVELL_PANEL_SWTCON";
        case op::PanelKind::Bridge:
            return "ORVELL_PANEL_BRIDGE";
    }
    return nullptr;
}

const char* generation_name(op::RemarkableGeneration g) {
    switch (g) {
        case op::RemarkableGeneration::None:
            return "ORVELL_REMARKABLE_NONE";
        case op::RemarkableGeneration::Remarkable1:
            return "ORVELL_REMARKABLE_1";
        case op::RemarkableGeneration::Remarkable2:
            return "ORVELL_REMARKABLE_2";
        case op::RemarkableGeneration::PaperPure:
            return "ORVELL_REMARKABLE_PAPER_PURE";
    }
    return nullptr;
}

const char* page_buttons_name(op::PageButtons b) {
    switch (b) {
        case op::PageButtons::Kobo:
            return "ORVELL_PAGE_BUTTONS_KOBO";
        case op::PageButtons::Remarkable1:
            return "ORVELL_PAGE_BUTTONS_REMARKABLE_1";
        case op::PageButtons::None:
            return "ORVELL_PAGE_BUTTONS_NONE";
    }
    return nullptr;
}

const char* cable_name(op::CableSense c) {
    switch (c) {
        case op::CableSense::ChargerSupply:
            return "ORVELL_CABLE_CHARGER_SUPPLY";
        case op::CableSense::UsbController:
            return "ORVELL_CABLE_USB_CONTROLLER";
        case op::CableSense::None:
            return "ORVELL_CABLE_NONE";
    }
    return nullptr;
}

// One enumerator line, with the value the C++ enum gives it.
template <typename E>
std::string enumerator(E value, const char* (*name)(E), bool last) {
    // A value of 2 named X gives "    X = 2,". Writing the number out keeps the C side equal to
    // the C++ enum whatever order the lines are in; the last line leaves out the comma, which
    // older C does not accept there.
    return std::string("    ") + name(value) + " = " + std::to_string(static_cast<int>(value)) + (last ? "\n" : ",\n");
}

// A C string literal; the table's strings are printable ASCII.
std::string literal(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // A bare quote would end the C literal and a backslash would start an escape, so each gets
        // a backslash in front: a"b is written as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Builds the header in the order C needs: the enums before the struct that uses them, the struct
// and the count before the array, the array before the lookups. The array and functions are
// static, so each C file that includes the header has its own copy and nothing needs linking.
std::string header() {
    using K = op::PanelKind;
    using G = op::RemarkableGeneration;
    using B = op::PageButtons;
    using C = op::CableSense;
    std::string h;
    h += "/* The device table for the C programs, written at build time from the\n"
         " * platform library's profile table (orvell-platform/src/profile.cpp) by\n"
         " * orvell_device_table_gen: change the table there, not here.\n"
         " *\n"
         " * Ask the device's entry what it can do, never compare its model string:\n"
         " * the entry is found by the one rule the C++ programs use. */\n"
         "#ifndef ORVELL_PLATFORM_DEVICE_TABLE_H\n"
         "#define ORVELL_PLATFORM_DEVICE_TABLE_H\n\n"
         "#include <errno.h>\n"
         "#include <fcntl.h>\n"
         "#include <stddef.h>\n"
         "#include <string.h>\n"
         "#include <unistd.h>\n\n";
    h += "/* The panel's update interface; only the first two take EPDC calls. */\n"
         "enum orvell_panel_kind {\n";
    // The enumerators are listed by hand: a new one needs a line here as well as a case in its
    // name function, or a table row would use a name the header never declares.
    h += enumerator(K::KoboEpdc, panel_kind_name, false);
    h += enumerator(K::RemarkableEpdc, panel_kind_name, false);
    h += enumerator(K::Swtcon, panel_kind_name, false);
    h += enumerator(K::Bridge, panel_kind_name, true);
    h += "};\n\nenum orvell_remarkable {\n";
    h += enumerator(G::None, generation_name, false);
    h += enumerator(G::Remarkable1, generation_name, false);
    h += enumerator(G::Remarkable2, generation_name, false);
    h += enumerator(G::PaperPure, generation_name, true);
    h += "};\n\n/* The kind of hardware page buttons. */\nenum orvell_page_buttons {\n";
    h += enumerator(B::Kobo, page_buttons_name, false);
    h += enumerator(B::Remarkable1, page_buttons_name, false);
    h += enumerator(B::None, page_buttons_name, true);
    h += "};\n\n/* Where a program learns whether a cable is in. */\nenum orvell_cable_sense {\n";
    h += enumerator(C::ChargerSupply, cable_name, false);
    h += enumerator(C::UsbController, cable_name, false);
    h += enumerator(C::None, cable_name, true);
    h += "};\n\n";
    // The table rows are initialised by position, so a change in the order of these fields must be
    // made there too. Swapped enum or int fields would still compile in C.
    h += "struct orvell_device {\n"
         "    const char* model_string; /* the device-tree model string that selects it */\n"
         "    size_t model_length;\n"
         "    const char* model_id;     /* identifier in packages and data files */\n"
         "    enum orvell_panel_kind panel_kind;\n"
         "    int has_epdc;             /* the panel takes EPDC update calls */\n"
         "    enum orvell_remarkable remarkable;\n"
         "    enum orvell_page_buttons page_buttons;\n"
         "    enum orvell_cable_sense cable;\n"
         "};\n\n";
    h += "/* Where the Kobo's card is mounted (orvell_platform::kCardRoot). */\n"
         "#define ORVELL_CARD_ROOT " +
         literal(op::kCardRoot) + "\n\n";
    const auto& table = op::profile_table();
    h += "#define ORVELL_DEVICE_COUNT " + std::to_string(table.size()) + "\n\n";
    h += "static const struct orvell_device orvell_devices[ORVELL_DEVICE_COUNT] = {\n";
    for (const auto& e : table) {
        const auto& p = *e.profile;
        // The length is that of the string itself, not of its escaped literal, since the C
        // compiler undoes the escapes. A comma after the last row is allowed in an initialiser, so
        // no row is a special case.
        h += "    {" + literal(e.model_string) + ", " + std::to_string(e.model_string.size()) + ", " +
             literal(p.model_id) + ", " + panel_kind_name(p.panel_kind) + ", " +
             (op::has_epdc(p.panel_kind) ? "1" : "0") + ", " + generation_name(p.remarkable) + ", " +
             page_buttons_name(p.page_buttons) + ", " + cable_name(p.quirks.cable) + "},\n";
    }
    h += "};\n\n";
    // The check for n > 0 keeps an empty input from reading before the buffer. Five bytes "abcd\0"
    // become four, while a second NUL would leave five and not match "abcd". The length is
    // compared before memcmp, so neither side is read past its end. The doubled backslash here
    // leaves '\0' in the generated C.
    h += "/* The device named by the n bytes of a model file, or NULL. The device\n"
         " * tree keeps the string with its NUL: one trailing NUL (only one) is\n"
         " * dropped, and the rest must match a model string exactly. */\n"
         "static inline const struct orvell_device* orvell_device_for_model(const char* bytes, size_t n) {\n"
         "    if (n > 0 && bytes[n - 1] == '\\0') n--;\n"
         "    for (size_t i = 0; i < ORVELL_DEVICE_COUNT; i++) {\n"
         "        const struct orvell_device* d = &orvell_devices[i];\n"
         "        if (d->model_length == n && memcmp(d->model_string, bytes, n) == 0) return d;\n"
         "    }\n"
         "    return NULL;\n"
         "}\n\n";
    // Reads in a loop because one read may return only part of the file. A full buffer is refused
    // even when the file ends right there: a further read would ask for 0 bytes and get 0, which
    // looks like end of file. So 255 bytes is the most that is accepted.
    h += "/* The device named by the model file at path (\"/proc/device-tree/model\"\n"
         " * under the program's root), or NULL when it cannot be read or names\n"
         " * none. A file longer than any model string names none. */\n"
         "static inline const struct orvell_device* orvell_device_from_file(const char* path) {\n"
         "    int fd;\n"
         "    do {\n"
         "        fd = open(path, O_RDONLY | O_CLOEXEC);\n"
         "    } while (fd < 0 && errno == EINTR);\n"
         "    if (fd < 0) return NULL;\n"
         "    char buf[256];\n"
         "    size_t n = 0;\n"
         "    for (;;) {\n"
         "        ssize_t got = read(fd, buf + n, sizeof buf - n);\n"
         "        if (got < 0 && errno == EINTR) continue;\n"
         "        if (got < 0) {\n"
         "            close(fd);\n"
         "            return NULL;\n"
         "        }\n"
         "        if (got == 0) break;\n"
         "        n += (size_t)got;\n"
         "        if (n == sizeof buf) {\n"
         "            close(fd);\n"
         "            return NULL;\n"
         "        }\n"
         "    }\n"
         "    close(fd);\n"
         "    return orvell_device_for_model(buf, n);\n"
         "}\n\n"
         "#endif\n";
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvell_device_table_gen OUTPUT.h\n");
        return 2;
    }
    // The text is complete before the write begins, and a failed write leaves an earlier header
    // whole. Exit code 1 then tells the build of the failure, while 2 is kept for a wrong command
    // line.
    auto written = op::files::write_whole(argv[1], header());
    if (!written) {
        std::fprintf(stderr, "orvell_device_table_gen: %s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
