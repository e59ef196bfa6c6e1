// The book details sheet as the feature writes it: the library record's
// details under the window's rows, the facts as labels and their values, and the
// cover beside them sharing the picture's pixels.
#include "features/book_details/book_details.h"

#include <memory>

#include <gtest/gtest.h>

#include "features/pictures.h"
#include "window/window_handle.h"
#include "window/window_model.h"

namespace {

namespace bd = velmar_launcher::features::book_details;
namespace features = velmar_launcher::features;
namespace ui = velmar_launcher::ui;
using orvell_formats::face::Grey;

class Handle : public ui::MainWindowBase {
public:
    explicit Handle(ui::WindowModel* m) : ui::MainWindowBase(m) {}
};

bd::Record record() {
    bd::Record r;
    r.details_title = "The Tombs of Atuan";
    r.details_author = "Ursula K. Le Guin";
    r.details_tab = "details";
    r.details_synopsis = "Tenar & Ged.";
    r.details_facts = {"Format", "Series", "Pages"};
    r.details_fact_texts = {"EPUB", "Earthsea (book 2)", ""};
    return r;
}

TEST(BookDetails, TheRecordUnderTheWindowsRowsTheFactsAsLabelsAndValues) {
    ui::WindowModel m;
    const Handle h(&m);
    bd::View v;
    bd::show(record(), v);
    v.apply(h);
    EXPECT_EQ(m.get_details_title(), QStringLiteral("The Tombs of Atuan"));
    EXPECT_EQ(m.get_details_author(), QStringLiteral("Ursula K. Le Guin"));
    EXPECT_EQ(m.get_details_tab(), QStringLiteral("details"));
    EXPECT_EQ(m.get_details_synopsis(), QStringLiteral("Tenar & Ged."));
    EXPECT_EQ(m.get_details_facts(), (QStringList{"Format", "Series", "Pages"}));
    EXPECT_EQ(m.get_details_fact_texts(), (QStringList{"EPUB", "Earthsea (book 2)", ""}))
        << "an empty value keeps its place";
    EXPECT_FALSE(m.get_details_has_cover());

    // Shown again from a closed record, nothing of the book stays: the
    // facts list is made anew, not appended to.
    bd::Record closed;
    bd::show(closed, v);
    v.apply(h);
    EXPECT_EQ(m.get_details_title(), QString());
    EXPECT_TRUE(m.get_details_facts().isEmpty());
    EXPECT_EQ(m.get_details_tab(), QStringLiteral("synopsis"));
}

TEST(BookDetails, TheSheetIsWrittenWithItsCoverSharingThePicturesPixels) {
    ui::WindowModel m;
    const Handle h(&m);
    auto grey = std::make_shared<Grey>(Grey::paper(3, 2));
    grey->pixels[4] = 17;
    const std::weak_ptr<const Grey> held = grey;
    bd::Record r = record();
    r.details_has_cover = true;
    r.details_cover = std::move(grey);
    bd::write(h, r);
    EXPECT_EQ(m.get_details_title(), QStringLiteral("The Tombs of Atuan"));
    EXPECT_TRUE(m.get_details_has_cover());
    {
        const QImage image = m.get_details_cover();
        ASSERT_EQ(image.size(), QSize(3, 2));
        EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(image.constBits(), r.details_cover->pixels.data()) << "shared, not copied";
        EXPECT_EQ(qGray(image.pixel(1, 1)), 17);
    }
    // The window's image keeps the picture alive once the library let it go,
    // and lets it go when the sheet's cover is written again.
    r.details_cover.reset();
    EXPECT_FALSE(held.expired());
    r.details_has_cover = false;
    bd::write(h, r);
    EXPECT_TRUE(m.get_details_cover().isNull());
    EXPECT_TRUE(held.expired());
    EXPECT_FALSE(m.get_details_has_cover());
}

TEST(BookDetails, NoPictureOrOneShortOfItsSizeIsNoImage) {
    EXPECT_TRUE(features::cover_picture(nullptr).isNull());
    EXPECT_TRUE(features::cover_picture(std::make_shared<Grey>(Grey{{0, 0}, 3, 2})).isNull());
    EXPECT_TRUE(features::cover_picture(std::make_shared<Grey>(Grey{{}, 0, 0})).isNull());
    EXPECT_TRUE(features::cover_picture(std::make_shared<Grey>(Grey{{}, 3, 0})).isNull());
}

}  // namespace
