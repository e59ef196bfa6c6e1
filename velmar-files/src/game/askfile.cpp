/*
 * Decides whether a chosen path may go to the launcher, words the refusal and writes the request.
 * hand_over tests the ask file's name, then leaves the rest to write_ask_file, which runs
 * hand_over_refusal at the moment of writing, so a file that vanished since the tap is still
 * refused.
 */
#include "game/askfile.h"

#include "game/browser.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_files {

using orvell_platform_linux::log::say;

Refusal hand_over_refusal(const fs::path& root, const fs::path& path) {
    const std::string& text = path.native();
    for (std::size_t i = 0; i < text.size();) {
        // decode_utf8 moves i on; the loop has no step of its own. Testing code points instead of
        // bytes matters for 0x80 to 0x9F: Å is stored as C3 85, and a byte test would refuse it
        // for the 85.
        const char32_t c = orvell_platform::text::decode_utf8(text, i);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return Refusal::ControlCharacter;
    }
    std::error_code ec;
    // Comes before inside_root, which also answers false for a path that does not resolve and
    // would turn a missing file into OutsideRoot. A failed look-up counts as Gone too.
    if (!fs::exists(path, ec)) return Refusal::Gone;
    if (!inside_root(root, path)) return Refusal::OutsideRoot;
    return Refusal::None;
}

std::string refusal_notice(Refusal refusal, bool root_is_books) {
    switch (refusal) {
        case Refusal::ControlCharacter:
            return "A name with a line break or another control character cannot be opened from here. Rename it "
                   "first.";
        case Refusal::Gone:
            return "That file is no longer there.";
        case Refusal::OutsideRoot:
            return std::string("That file leads outside ") + (root_is_books ? "Books" : "the card") +
                   ", so it cannot be opened from here.";
        case Refusal::None:
            break;
    }
    return {};
}

orvell_platform::Status write_ask_file(const fs::path& ask_file, const fs::path& root, const fs::path& path) {
    const std::string& text = path.native();
    switch (hand_over_refusal(root, path)) {
        case Refusal::ControlCharacter:
            return orvell_platform::fail(orvell_platform::Error::invalid_input("the path holds a control character"));
        case Refusal::Gone:
        case Refusal::OutsideRoot:
            return orvell_platform::fail(
                orvell_platform::Error::invalid_input("the file leads outside " + root.native()));
        case Refusal::None:
            break;
    }
    return orvell_platform::files::write_whole(ask_file, "open=" + text);
}

int hand_over(const char* ask_file, const fs::path& root, const fs::path& path) {
    // Tested before the call below, because building a path from a null pointer is undefined.
    if (!ask_file || !*ask_file) {
        say("velmar-files: VELMAR_ASK_FILE is not set, so there is nowhere to ask for " + path.native() +
            " to be opened. Tap it in My Library instead.");
        return 1;
    }
    if (auto ok = write_ask_file(ask_file, root, path); !ok) {
        say("velmar-files: cannot write " + std::string(ask_file) + ": " + ok.error().text());
        return 1;
    }
    say("velmar-files: asking the launcher to open " + path.native());
    return 0;
}

}  // namespace velmar_files
