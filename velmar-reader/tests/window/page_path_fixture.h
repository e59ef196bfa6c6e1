// The page path's tests share the process's one engine, toolkit platform
// and reader window; each test opens its book in a Reader with its own
// surface, page images, view and a panel in memory whose updates are
// recorded.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../books.h"
#include "../engine_world.h"
#include "chapter/chapter.h"
#include "crengine/engine.h"
#include "orvell_testing/env.h"
#include "orvell_testing/log.h"
#include "page/surface.h"
#include "reading/page_publish.h"
#include "reading/platform.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/services/conf.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"
#include "orvell_testing/must.h"

namespace page_path {

namespace fs = std::filesystem;
using namespace velmar_reader;

inline constexpr std::uint32_t kW = 1264, kH = 1680;

struct Shared {
    std::unique_ptr<reader_test::EngineWorld> world;
    std::unique_ptr<orvell_testing::ScopedEnv> data;
    std::optional<crengine::engine::Engine> engine;
    std::unique_ptr<app::ReaderPlatform> platform;
    std::optional<readerui::ReaderWindow> window;
    // Three chapters over several pages, a picture in the second; empty
    // when pandoc is missing.
    fs::path long_book;
    std::string why_not;  // why the world could not be made

    static Shared& get() {
        static Shared s;
        return s;
    }
};

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        Shared& s = Shared::get();
        if (!reader_test::EngineWorld::usable()) {
            s.why_not = "fonts-noto-core is needed";
            return;
        }
        s.world = std::make_unique<reader_test::EngineWorld>();
        s.data = std::make_unique<orvell_testing::ScopedEnv>("VELMAR_DATA_DIR", (s.world->dir / "readerdata").string());
        auto engine = crengine::engine::Engine::create(s.world->fonts(), s.world->data());
        if (!engine) {
            s.why_not = "the engine would not start: " + engine.error().text();
            return;
        }
        s.engine.emplace(std::move(*engine));
        auto platform = app::ReaderPlatform::create(kW, kH);
        if (!platform) {
            s.why_not = "the toolkit would not start: " + platform.error().text();
            return;
        }
        s.platform = std::move(*platform);
        auto window = readerui::ReaderWindow::create();
        if (!window) {
            s.why_not = "the window would not build: " + window.error().text();
            return;
        }
        s.window.emplace(std::move(*window));

        std::string body;
        const auto paragraphs = [&](const std::string& word, int n) {
            for (int i = 0; i < n; ++i) {
                body += "Paragraph " + std::to_string(i) + " of the " + word +
                        " chapter runs on for a while, so that the pages fill up with plain words and the book has "
                        "enough of them to turn through several times before it ends.\n\n";
            }
        };
        paragraphs("first", 40);
        body += "# Second\n\n";
        paragraphs("second", 4);
        body += "![A picture](" + (reader_test::books() / "picture.png").string() + ")\n\n";
        paragraphs("second", 20);
        body += "# Third\n\n";
        paragraphs("third", 10);
        const fs::path out = s.world->dir / "long.epub";
        if (reader_test::pandoc_epub(out, {}, body)) s.long_book = out;
    }
    void TearDown() override {
        Shared& s = Shared::get();
        s.window.reset();
        s.platform.reset();
        s.engine.reset();
        s.data.reset();
        s.world.reset();
    }
};

#define PAGE_PATH_NEEDS_WORLD()                                                                              \
    do {                                                                                                     \
        if (!::page_path::Shared::get().why_not.empty()) GTEST_SKIP() << ::page_path::Shared::get().why_not; \
    } while (0)

inline velmar_ui::fb::Layout panel_layout(std::uint32_t w = kW, std::uint32_t h = kH) {
    return {w, h, 16, w * 2, velmar_ui::fb::Rotation::None};
}

// One open book as the reading mode holds it, its first page published and
// rendered into the frame.
struct Reader {
    Shared& s = Shared::get();
    std::optional<crengine::document::Document> doc;
    page::Surface surface{kW, kH};
    view::Pages pages{kW, kH};
    view::View view{kW, kH};
    velmar_ui::fb::Framebuffer fb;
    std::vector<chapter::Entry> contents;
    std::uint32_t counter = 0;
    velmar_ui::conf::Conf conf;

    explicit Reader(const fs::path& book, velmar_ui::fb::Layout layout = panel_layout())
        : fb(velmar_ui::fb::Framebuffer::over_memory(layout)) {
        EXPECT_TRUE(s.engine->set_page_size(kW, kH));
        EXPECT_TRUE(s.platform->resize(kW, kH));
        doc.emplace(orvell_testing::must(s.engine->open(book), "the book opens"));
        EXPECT_TRUE(doc->set_margins(96, 221, 92, 215));
        EXPECT_TRUE(surface.render_timed(*doc));
        contents = app::chapters_of(*doc);
        app::update_where(view, *doc, contents);
        app::publish_page(window(), pages, surface, view);
        // The window up to date and painted whole: a second pass draws what
        // the first one's layout moved (texts measured in the first).
        for (int pass = 0; pass < 2; ++pass) {
            s.platform->host().process();
            s.platform->host().invalidate();
            EXPECT_TRUE(s.platform->host().render());
        }
    }
    ~Reader() {
        doc->close_aside();
        doc.reset();
    }
    const readerui::ReaderWindow& window() const { return *s.window; }
    app::ReaderPlatform& platform() { return *s.platform; }
    std::uint32_t page() { return doc->current_page().value_or(0); }
    std::uint32_t page_count() { return doc->page_count().value_or(0); }
};

// The first line that starts with "velmar-reader: " + prefix, or "".
inline std::string line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.rfind("velmar-reader: " + prefix, 0) == 0) return l;
    return {};
}

}  // namespace page_path
