// The window generator (velmar_ui_add_window) on a small table of every kind
// of row: what a write announces, batches, alias names of one member (from
// C++, from QML and through the change signal), derived values, callbacks
// and their aliases, lists updated row by row, the plain view record, a
// feature folder's rows with its own view record and typed intents, the
// pages and panels of every table with the rows QML only reads, and the rows'
// roles (the close chain of the popups, what covers Home, the entries, the
// pages' openings).
#include <functional>
#include <string>
#include <vector>

#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "window_test/pages.h"
#include "window_test/window_handle.h"
#include "window_test/window_model.h"
#include "window_test/shelf_intents.h"
#include "window_test/shelf_view.h"
#include "window_test/window_view.h"

namespace {

using namespace velmar_ui::toolkit::window_test;
using velmar_ui::toolkit::harness::Scene;

class Handle : public WindowHandle {
public:
    explicit Handle(WindowModel* m) : WindowHandle(m) {}
};

TEST(WindowGenerator, DefaultsComeFromTheTable) {
    WindowModel m;
    EXPECT_EQ(m.get_surface_width(), 1264.0f);
    EXPECT_EQ(m.get_title(), QStringLiteral("A, \"quoted\" // title"));
    EXPECT_EQ(m.get_count(), 3);
    EXPECT_FALSE(m.get_shown());
    EXPECT_TRUE(m.get_picture().isNull());
    EXPECT_EQ(m.get_items()->count(), 0);
    // Derived values hold from the start.
    EXPECT_EQ(m.get_half_width(), 632.0f);
    EXPECT_FALSE(m.get_wide());
}

TEST(WindowGenerator, OnlyRealChangesAreAnnounced) {
    WindowModel m;
    QSignalSpy width(&m, &WindowModel::surface_width_changed);
    QSignalSpy level(&m, &WindowModel::level_changed);
    QSignalSpy lines(&m, &WindowModel::lines_changed);
    m.set_surface_width(1264);
    EXPECT_EQ(width.count(), 0);
    m.set_surface_width(1404);
    EXPECT_EQ(width.count(), 1);
    // A NaN written over a NaN is no change either.
    m.set_level(std::numeric_limits<float>::quiet_NaN());
    m.set_level(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(level.count(), 1);
    // A list is always new.
    m.set_lines({});
    m.set_lines({});
    EXPECT_EQ(lines.count(), 2);
}

TEST(WindowGenerator, ABatchAnnouncesOnceWithEveryValueAndDerivedValueNew) {
    WindowModel m;
    Handle h(&m);
    std::vector<std::pair<float, bool>> seen;
    QObject::connect(&m, &WindowModel::surface_height_changed,
                     [&] { seen.emplace_back(m.get_surface_width(), m.get_wide()); });
    QSignalSpy wide(&m, &WindowModel::wide_changed);
    {
        auto outer = h.batch();
        h.set_surface_height(100);
        {
            auto inner = h.batch();
            h.set_surface_width(200);
        }
        EXPECT_TRUE(seen.empty());  // the inner batch's end announces nothing
        EXPECT_TRUE(m.pending(WindowModel::Prop::surface_width));
        EXPECT_TRUE(h.get_wide());  // read inside the batch: already derived
        h.set_surface_height(150);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<float, bool>{200.0f, true}));
    EXPECT_EQ(wide.count(), 1);
    EXPECT_FALSE(m.pending(WindowModel::Prop::surface_width));
}

TEST(WindowGenerator, AnnounceNowLetsABindingAnswerInsideABatch) {
    WindowModel m;
    Handle h(&m);
    QSignalSpy title(&m, &WindowModel::title_changed);
    auto batch = h.batch();
    h.set_title(QStringLiteral("new"));
    m.announce_now(WindowModel::Prop::title);
    EXPECT_EQ(title.count(), 1);
    m.announce_now(WindowModel::Prop::title);  // nothing is pending any more
    EXPECT_EQ(title.count(), 1);
}

TEST(WindowGenerator, AnAliasIsTheSameMemberUnderAnotherName) {
    WindowModel m;
    Handle h(&m);
    // From C++: the handle's accessors of either name reach one value.
    h.set_window_width(800);
    EXPECT_EQ(h.get_surface_width(), 800.0f);
    EXPECT_EQ(h.get_view_width(), 800.0f);
    EXPECT_EQ(h.get_half_width_now(), 400.0f);
    h.set_heading(QStringLiteral("Files"));
    EXPECT_EQ(h.get_title(), QStringLiteral("Files"));
    // Through the meta-object, as QML sees it: the alias reads, writes and
    // notifies as the member.
    EXPECT_EQ(m.property("view_width").toFloat(), 800.0f);
    QSignalSpy width(&m, &WindowModel::surface_width_changed);
    EXPECT_TRUE(m.setProperty("window_width", 640.0f));
    EXPECT_EQ(m.get_surface_width(), 640.0f);
    EXPECT_EQ(width.count(), 1);
    const QMetaObject* meta = m.metaObject();
    const QMetaProperty alias = meta->property(meta->indexOfProperty("visible_now"));
    const QMetaProperty member = meta->property(meta->indexOfProperty("shown"));
    EXPECT_EQ(alias.notifySignalIndex(), member.notifySignalIndex());
    // A derived member's alias cannot be written, like the member.
    EXPECT_FALSE(meta->property(meta->indexOfProperty("half_width_now")).isWritable());
    EXPECT_FALSE(m.setProperty("half_width_now", 1.0f));
}

TEST(WindowGenerator, TheAliasesTableNamesMembersOfEveryTable) {
    WindowModel m;
    Handle h(&m);
    // A property of the window's table and one of a feature's.
    h.set_headline(QStringLiteral("Shelf"));
    EXPECT_EQ(h.get_title(), QStringLiteral("Shelf"));
    QSignalSpy count(&m, &WindowModel::shelf_count_changed);
    EXPECT_TRUE(m.setProperty("shelf_total", 7));
    EXPECT_EQ(m.property("shelf_count").toInt(), 7);
    EXPECT_EQ(count.count(), 1);
    // A feature's callback: one slot, so the alias raises its handler.
    std::vector<QString> chosen;
    h.on_shelf_chosen([&](const QString& name) { chosen.push_back(name); });
    h.invoke_shelf_taken(QStringLiteral("taken"));
    QMetaObject::invokeMethod(m.raise(), "shelf_taken", Q_ARG(QString, QStringLiteral("from QML")));
    EXPECT_EQ(chosen, (std::vector<QString>{QStringLiteral("taken"), QStringLiteral("from QML")}));
}

TEST(WindowGenerator, QmlBindsAliasesAndTheTablesNames) {
    WindowModel m;
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&m))}};
    auto scene = Scene::from_text(R"(
        import QtQuick
        Item {
            required property QtObject win
            property real width_seen: win.view_width
            property string heading_seen: win.heading
            property int entries_seen: win.entries.count
            function write_alias() { win.window_width = 300 }
        })",
                                  100, 100, initial);
    ASSERT_TRUE(scene) << scene.error().text();
    EXPECT_EQ((*scene)->get("width_seen").toDouble(), 1264.0);
    m.set_surface_width(1000);
    m.set_title(QStringLiteral("Notes"));
    m.set_items({ItemRow{QStringLiteral("a"), 1}, ItemRow{QStringLiteral("b"), 2}});
    EXPECT_EQ((*scene)->get("width_seen").toDouble(), 1000.0);
    EXPECT_EQ((*scene)->get("heading_seen").toString(), QStringLiteral("Notes"));
    EXPECT_EQ((*scene)->get("entries_seen").toInt(), 2);
    QMetaObject::invokeMethod(static_cast<QObject*>((*scene)->root()), "write_alias");
    EXPECT_EQ(m.get_surface_width(), 300.0f);
}

TEST(WindowGenerator, CallbacksReachTheirOneHandlerUnderEitherName) {
    WindowModel m;
    Handle h(&m);
    int back = 0;
    std::vector<std::pair<int, QString>> taps;
    m.raise()->back_pressed();  // no handler: nothing happens
    h.on_back_tapped([&] {
        ++back;
        m.raise()->back_pressed();  // raised again from inside: nothing
    });
    h.on_item_tapped([&](int i, QString name) { taps.emplace_back(i, name); });
    m.raise()->back_pressed();
    QMetaObject::invokeMethod(m.raise(), "back_tapped");
    QMetaObject::invokeMethod(m.raise(), "item_tapped", Q_ARG(int, 4), Q_ARG(QString, QStringLiteral("x")));
    EXPECT_EQ(back, 2);
    EXPECT_EQ(taps, (std::vector<std::pair<int, QString>>{{4, QStringLiteral("x")}}));
    // A new handler replaces the old.
    h.on_back_pressed([&] { back += 10; });
    m.raise()->back_tapped();
    EXPECT_EQ(back, 12);
}

// The handle's accessors follow the writer of each row.
template <class H>
concept HasGetCaption = requires(H h) {
    h.get_caption();
};
template <class H>
concept HasSetMeasured = requires(H h) {
    h.set_measured(1);
};
template <class H>
concept HasOwnFlag = requires(H h) {
    h.get_own_flag();
}
|| requires(H h) { h.set_own_flag(true); };
template <class H>
concept HasSeenWidth = requires(H h) {
    h.get_seen_width();
};

TEST(WindowGenerator, TheHandleOffersOnlyTheWritersSide) {
    static_assert(!HasGetCaption<Handle>);
    static_assert(!HasSetMeasured<Handle>);
    static_assert(!HasOwnFlag<Handle>);
    static_assert(HasSeenWidth<Handle>);
    WindowModel m;
    Handle h(&m);
    // The window's side writes through QML (here the meta-object); the
    // program reads it.
    EXPECT_TRUE(m.setProperty("measured", 7));
    EXPECT_EQ(h.get_measured(), 7);
    EXPECT_EQ(h.get_seen_width(), 7);
    EXPECT_TRUE(m.setProperty("own_flag", true));
    EXPECT_TRUE(m.get_own_flag());
}

TEST(WindowGenerator, AComputedPropertyFollowsUntilItIsWritten) {
    WindowModel m;
    Handle h(&m);
    EXPECT_EQ(m.get_caption(), QStringLiteral("3 items"));
    QSignalSpy caption(&m, &WindowModel::caption_changed);
    h.set_count(5);
    EXPECT_EQ(m.get_caption(), QStringLiteral("5 items"));
    EXPECT_EQ(caption.count(), 1);
    // A write equal to the computed value still ends the computation.
    h.set_caption(QStringLiteral("5 items"));
    EXPECT_FALSE(m.bound(WindowModel::Prop::caption));
    EXPECT_EQ(caption.count(), 1);
    h.set_count(6);
    EXPECT_EQ(m.get_caption(), QStringLiteral("5 items"));
    EXPECT_EQ(caption.count(), 1);
}

TEST(WindowGenerator, AListStartsWithItsDefaultRows) {
    WindowModel m;
    EXPECT_EQ(m.get_notes(), (QStringList{QStringLiteral("one"), QStringLiteral("two, three")}));
}

TEST(WindowGenerator, AValueIsAnnouncedWhenItDiffers) {
    WindowModel m;
    Handle h(&m);
    QSignalSpy edges(&m, &WindowModel::edges_changed);
    h.set_edges({0.0, 42.5});
    h.set_edges({0.0, 42.5});
    EXPECT_EQ(edges.count(), 1);
    // QML writes a list of numbers as an array.
    EXPECT_TRUE(m.setProperty("edges", QVariant::fromValue(QList<double>{1.0})));
    EXPECT_EQ(h.get_edges(), (QList<double>{1.0}));
    EXPECT_EQ(edges.count(), 2);
}

TEST(WindowGenerator, InvokeRunsTheHandlerAsTheWindowWould) {
    WindowModel m;
    Handle h(&m);
    std::vector<std::pair<int, QString>> taps;
    h.invoke_item_tapped(1, QStringLiteral("none yet"));  // no handler: nothing
    h.on_item_tapped([&](int i, QString name) { taps.emplace_back(i, name); });
    h.invoke_item_tapped(2, QStringLiteral("b"));
    h.invoke_back_tapped();
    EXPECT_EQ(taps, (std::vector<std::pair<int, QString>>{{2, QStringLiteral("b")}}));
}

TEST(WindowGenerator, ListsAnnounceTheRowsThatChanged) {
    WindowModel m;
    Handle h(&m);
    h.set_items({ItemRow{QStringLiteral("a"), 1}, ItemRow{QStringLiteral("b"), 2}, ItemRow{QStringLiteral("c"), 3}});
    auto* list = m.get_items();
    QSignalSpy data(list, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    h.set_entries({ItemRow{QStringLiteral("a"), 1}, ItemRow{QStringLiteral("B"), 2}});
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(data[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(list->row(1).value(QStringLiteral("name")).toString(), QStringLiteral("B"));
    EXPECT_TRUE(list->row(5).isEmpty());
    EXPECT_EQ(h.get_items().size(), 2u);
}

// The view holds what the program writes, as plain values: no field for a
// row the window writes or owns, nor for pictures and VELMAR_VALUE rows.
template <class V>
concept HasMeasured = requires(V v) {
    v.measured;
};
template <class V>
concept HasPicture = requires(V v) {
    v.picture;
};
static_assert(!HasMeasured<TestView> && !HasPicture<TestView>);

TEST(WindowGenerator, AViewAppliesWhatChangedInOneBatch) {
    WindowModel m;
    Handle h(&m);
    TestView v;
    EXPECT_EQ(v.title, "A, \"quoted\" // title");
    EXPECT_EQ(v.notes, (std::vector<std::string>{"one", "two, three"}));
    v.surface_width = 1404;
    v.title = "Notes";
    v.lines = {"a", "b"};
    v.items = {{"first", 1}, {"second", 2}};
    // Every value is in place when the first change is announced.
    QString title_seen;
    QObject::connect(&m, &WindowModel::surface_width_changed, [&] { title_seen = m.get_title(); });
    v.apply(h);
    EXPECT_EQ(title_seen, QStringLiteral("Notes"));
    EXPECT_EQ(m.get_surface_width(), 1404.0f);
    EXPECT_EQ(m.get_lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_EQ(h.get_items().size(), 2u);
    EXPECT_EQ(h.get_items()[1], (ItemRow{QStringLiteral("second"), 2}));

    // Against what is shown, only what differs is written: a list of texts
    // (always new to the model) is left alone when it is the same.
    const TestView shown = v;
    QSignalSpy lines(&m, &WindowModel::lines_changed);
    QSignalSpy count(&m, &WindowModel::count_changed);
    QSignalSpy items(m.get_items(), &QAbstractItemModel::dataChanged);
    v.count = 7;
    v.items[0].size = 5;
    v.apply(h, &shown);
    EXPECT_EQ(lines.count(), 0);
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(items.count(), 1);
    EXPECT_EQ(h.get_items()[0], (ItemRow{QStringLiteral("first"), 5}));
    v.apply(h);
    EXPECT_EQ(lines.count(), 1);
}

// A feature's rows are the window's own members; its view holds only the
// rows of its table the program writes, and the window's view none of them.
template <class V>
concept HasShelfTitle = requires(V v) {
    v.shelf_title;
};
template <class V>
concept HasShelfOpen = requires(V v) {
    v.shelf_open;
};
static_assert(!HasShelfTitle<TestView> && !HasMeasured<ShelfView> && !HasShelfOpen<ShelfView>);

TEST(WindowGenerator, AFeaturesRowsJoinTheWindowAndItsViewAppliesThem) {
    WindowModel m;
    Handle h(&m);
    EXPECT_EQ(m.get_shelf_title(), QStringLiteral("Shelf"));
    ShelfView v;
    EXPECT_EQ(v.shelf_title, "Shelf");
    v.shelf_title = "Novels";
    v.shelf_count = 2;
    v.shelf_items = {{"Emma", 1}, {"Kim", 2}};
    QSignalSpy title(&m, &WindowModel::shelf_title_changed);
    v.apply(h);
    EXPECT_EQ(m.property("shelf_heading").toString(), QStringLiteral("Novels"));  // under its alias too
    EXPECT_EQ(h.get_shelf_size(), 2);
    ASSERT_EQ(h.get_shelf_items().size(), 2u);
    EXPECT_EQ(h.get_shelf_items()[1], (ItemRow{QStringLiteral("Kim"), 2}));
    EXPECT_EQ(title.count(), 1);
    // Against what is shown only the count is written.
    const ShelfView shown = v;
    v.shelf_count = 3;
    QSignalSpy items(m.get_shelf_items(), &QAbstractItemModel::dataChanged);
    v.apply(h, &shown);
    EXPECT_EQ(m.get_shelf_count(), 3);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(title.count(), 1);
    // The window's own row stays the window's: the handle only reads it.
    m.set_shelf_open(true);
    EXPECT_TRUE(h.get_shelf_open());
}

TEST(WindowGenerator, AFeaturesIntentsHearItsCallbacksWithPlainValues) {
    struct Heard : ShelfIntents {
        std::vector<std::string> lines;
        void shelf_chosen(const std::string& name) override { lines.push_back("chosen " + name); }
        void shelf_moved(int row, bool up, const std::vector<std::string>& names) override {
            std::string all;
            for (const auto& n : names) all += " " + n;
            lines.push_back("moved " + std::to_string(row) + (up ? " up" : " down") + all);
        }
        void shelf_closed() override { lines.push_back("closed"); }
    };
    WindowModel m;
    Handle h(&m);
    auto heard = std::make_shared<Heard>();
    connect(h, heard);
    // The window's callbacks keep the intents.
    std::weak_ptr<Heard> kept = heard;
    heard.reset();
    ASSERT_FALSE(kept.expired());
    h.invoke_shelf_chosen(QStringLiteral("Gr\u00fcn"));
    h.invoke_shelf_picked(QStringLiteral("alias"));
    h.invoke_shelf_moved(4, true, {QStringLiteral("a"), QStringLiteral("b")});
    h.invoke_shelf_closed();
    // From QML, as a page raises them.
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&m))}};
    auto scene = Scene::from_text(R"(
        import QtQuick
        Item {
            required property QtObject win
            function go() { win.raise.shelf_moved(1, false, []); win.raise.shelf_closed() }
        })",
                                  100, 100, initial);
    ASSERT_TRUE(scene) << scene.error().text();
    QMetaObject::invokeMethod(static_cast<QObject*>((*scene)->root()), "go");
    EXPECT_EQ(kept.lock()->lines, (std::vector<std::string>{"chosen Gr\u00fcn", "chosen alias", "moved 4 up a b",
                                                            "closed", "moved 1 down", "closed"}));
}

}  // namespace

namespace {

// The pages and panels of the window's table and the feature's, in the
// tables' order, each with its key both ways; a key no row has is None.
TEST(WindowGenerator, PagesAndPanelsComeFromEveryTable) {
    EXPECT_EQ(std::size(kPages), 3u);
    EXPECT_EQ(kPages[0], Page::Front);
    EXPECT_EQ(kPages[2], Page::Shelf);
    for (const Page p : kPages) EXPECT_EQ(page_named(key(p)), p);
    EXPECT_EQ(key(Page::BackRoom), "back-room");
    EXPECT_EQ(key(Page::None), "");
    EXPECT_EQ(page_named("back_room"), Page::None);
    EXPECT_EQ(page_named(""), Page::None);
    EXPECT_EQ(key(Panel::Tools), "tools");
    EXPECT_EQ(panel_named("tools"), Panel::Tools);
    EXPECT_EQ(panel_named("front"), Panel::None);
}

// QML reads the keys under the rows' names and a qml=read row under either
// of its names, and cannot write that row; C++ beside the model can.
TEST(WindowGenerator, QmlNamesThePagesAndOnlyReadsAReadRow) {
    WindowModel m;
    const QMetaObject* meta = m.metaObject();
    EXPECT_FALSE(meta->property(meta->indexOfProperty("page_shown")).isWritable());
    EXPECT_FALSE(meta->property(meta->indexOfProperty("shown_page")).isWritable());
    EXPECT_FALSE(m.setProperty("page_shown", QStringLiteral("back-room")));
    // This window is no QML module: its singletons are registered here as a
    // module registers them.
    qmlRegisterSingletonType<Pages>("Velmar.Ui.WindowTest", 1, 0, "Pages",
                                    [](QQmlEngine*, QJSEngine*) -> QObject* { return new Pages; });
    qmlRegisterSingletonType<Panels>("Velmar.Ui.WindowTest", 1, 0, "Panels",
                                     [](QQmlEngine*, QJSEngine*) -> QObject* { return new Panels; });
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&m))}};
    auto scene = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui.WindowTest
        Item {
            required property QtObject win
            property bool at_back: win.page_shown === Pages.back_room
            property string shelf_key: Pages.shelf
            property string panel_key: Panels.tools
        })",
                                  100, 100, initial);
    ASSERT_TRUE(scene) << scene.error().text();
    EXPECT_FALSE((*scene)->get("at_back").toBool());
    EXPECT_EQ((*scene)->get("shelf_key").toString(), QStringLiteral("shelf"));
    EXPECT_EQ((*scene)->get("panel_key").toString(), QStringLiteral("tools"));
    const std::string_view back = key(Page::BackRoom);
    m.set_page_shown(QString::fromUtf8(back.data(), static_cast<qsizetype>(back.size())));
    EXPECT_TRUE((*scene)->get("at_back").toBool());
}

// The popups close topmost first by their rank, across tables (the shelf's
// sheet is the feature's row, read after the window's), each with its own
// cancel (through an alias too, or none), and each is cleared even where no
// handler answers its cancel; with none open nothing closes.
TEST(WindowGenerator, PopupsCloseTopmostFirstEachWithItsCancel) {
    WindowModel m;
    Handle h(&m);
    std::vector<std::string> heard;
    h.on_shelf_closed([&] { heard.push_back("shelf"); });
    h.on_back_pressed([&] { heard.push_back("back"); });
    // dialog_cancelled has no handler: the dialog still closes.
    EXPECT_FALSE(m.close_topmost_popup());
    m.set_menu_shown(QStringLiteral("sort"));
    m.set_name_entry_open(true);
    m.set_dialog_open(true);
    m.set_shelf_sheet(QStringLiteral("Novels"));
    m.set_notice(QStringLiteral("no popup"));
    m.set_field_focus(true);

    EXPECT_TRUE(m.close_topmost_popup());
    EXPECT_EQ(m.get_shelf_sheet(), QString());
    EXPECT_TRUE(m.get_dialog_open());
    EXPECT_EQ(heard, (std::vector<std::string>{"shelf"}));

    EXPECT_TRUE(m.close_topmost_popup());
    EXPECT_FALSE(m.get_dialog_open());
    EXPECT_TRUE(m.get_name_entry_open());
    EXPECT_EQ(heard, (std::vector<std::string>{"shelf"}));

    EXPECT_TRUE(m.close_topmost_popup());
    EXPECT_FALSE(m.get_name_entry_open());
    EXPECT_EQ(heard, (std::vector<std::string>{"shelf", "back"}));

    EXPECT_TRUE(m.close_topmost_popup());
    EXPECT_EQ(m.get_menu_shown(), QString());
    EXPECT_EQ(heard, (std::vector<std::string>{"shelf", "back"}));

    // What covers Home but is no popup stays.
    EXPECT_FALSE(m.close_topmost_popup());
    EXPECT_EQ(m.get_notice(), QStringLiteral("no popup"));
    EXPECT_TRUE(m.get_field_focus());
}

// Home is covered by each popup drawn over every page and by each covers=home
// row (a stored text, a derived flag), not by a popup that belongs to one
// page (over=); an entry=yes row opens the entry, other popups do not.
TEST(WindowGenerator, RolesSayWhatCoversHomeAndWhatOpensTheEntry) {
    struct Case {
        const char* what;
        std::function<void(WindowModel&)> set;
        bool covers_home, entry;
    };
    const Case cases[] = {
        {"nothing", [](WindowModel&) {}, false, false},
        {"shelf sheet", [](WindowModel& m) { m.set_shelf_sheet(QStringLiteral("x")); }, true, false},
        {"dialog", [](WindowModel& m) { m.set_dialog_open(true); }, true, false},
        {"name entry", [](WindowModel& m) { m.set_name_entry_open(true); }, true, true},
        {"back room's menu", [](WindowModel& m) { m.set_menu_shown(QStringLiteral("sort")); }, false, false},
        {"notice", [](WindowModel& m) { m.set_notice(QStringLiteral("hello")); }, true, false},
        {"typing", [](WindowModel& m) { m.set_field_focus(true); }, true, false},
        {"a row without a role", [](WindowModel& m) { m.set_shown(true); }, false, false},
    };
    for (const Case& c : cases) {
        WindowModel m;
        c.set(m);
        EXPECT_EQ(m.home_covered(), c.covers_home) << c.what;
        EXPECT_EQ(m.entry_open(), c.entry) << c.what;
    }
    EXPECT_TRUE(shows_entry(Page::Shelf));
    EXPECT_FALSE(shows_entry(Page::Front));
    EXPECT_FALSE(shows_entry(Page::BackRoom));
    EXPECT_FALSE(shows_entry(Page::None));
}

// Opening a page clears the on_page_open=clear rows (a popup's without its
// cancel) and leaves every other row as it is.
TEST(WindowGenerator, OpeningAPageClearsTheRowsThatSaySo) {
    WindowModel m;
    Handle h(&m);
    bool cancelled = false;
    h.on_back_pressed([&] { cancelled = true; });
    m.set_notice(QStringLiteral("hello"));
    m.set_menu_shown(QStringLiteral("sort"));
    m.set_name_entry_open(true);
    m.set_title(QStringLiteral("kept"));
    m.clear_on_page_open();
    EXPECT_EQ(m.get_notice(), QString());
    EXPECT_EQ(m.get_menu_shown(), QString());
    EXPECT_TRUE(m.get_name_entry_open());
    EXPECT_EQ(m.get_title(), QStringLiteral("kept"));
    EXPECT_FALSE(cancelled);
}

// Opening a page raises its row's open= callback, with its text where the row
// gives one; a page without an opening raises nothing.
TEST(WindowGenerator, OpeningAPageRaisesItsRowsOpening) {
    WindowModel m;
    Handle h(&m);
    std::vector<std::string> heard;
    h.on_shelf_chosen([&](const QString& name) { heard.push_back("chosen " + name.toStdString()); });
    h.on_shelf_closed([&] { heard.push_back("closed"); });
    h.on_back_pressed([&] { heard.push_back("back"); });
    EXPECT_FALSE(m.load_on_opening(Page::Front));
    EXPECT_FALSE(m.load_on_opening(Page::None));
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(m.load_on_opening(Page::BackRoom));
    EXPECT_TRUE(m.load_on_opening(Page::Shelf));
    EXPECT_EQ(heard, (std::vector<std::string>{"chosen room", "closed"}));
}

}  // namespace
