/*
 * Copies a layout and a game's state into the window's view record, without drawing anything
 * itself. place() reads the layout alone, so its result goes stale when the surface is laid out
 * again; paint() rebuilds the squares, controls and texts from the game. Both need the same
 * layout, because paint() positions its squares and controls from it too.
 */
#include "view/show.h"

#include "view/blockspaint.h"

namespace velmar_blocks::blockspaint {

namespace {

void put(float& x, float& y, float& w, float& h, const blockslayout::Rect& r) {
    x = static_cast<float>(r.x);
    y = static_cast<float>(r.y);
    w = static_cast<float>(r.w);
    h = static_cast<float>(r.h);
}

}  // namespace

void place(ui::BlocksView& v, const blockslayout::Layout& l) {
    v.surface_width = static_cast<float>(l.width);
    v.surface_height = static_cast<float>(l.height);
    // The layout holds the field's corner and cell size; 10 columns by 20 rows give the rest, so
    // 65 px cells make 650 by 1300.
    put(v.field_x, v.field_y, v.field_w, v.field_h, {l.field_x, l.field_y, 10 * l.cell, 20 * l.cell});
    put(v.hold_label_x, v.hold_label_y, v.hold_label_w, v.hold_label_h, l.hold_label);
    put(v.hold_slot_x, v.hold_slot_y, v.hold_slot_w, v.hold_slot_h, l.hold_box);
    put(v.next_label_x, v.next_label_y, v.next_label_w, v.next_label_h, l.next_label);
    put(v.next_slot_x, v.next_slot_y, v.next_slot_w, v.next_slot_h, l.next_box);
    put(v.score_x, v.score_y, v.score_w, v.score_h, l.score_line);
    put(v.lines_x, v.lines_y, v.lines_w, v.lines_h, l.lines_line);
    put(v.level_x, v.level_y, v.level_w, v.level_h, l.level_lines);
    put(v.message_x, v.message_y, v.message_w, v.message_h, l.status);
}

void paint(ui::BlocksView& v, const blockslayout::Layout& l, const blocksgame::Game& g,
           std::optional<std::size_t> pressed) {
    v.cells = field_cells(l, field_text(g));
    v.hold_cells = preview_cells(l.hold_box, g.hold);
    // A finished game shows no next piece, while the held one stays.
    v.next_cells = g.over ? std::vector<CellView>{} : preview_cells(l.next_box, g.next);
    v.caps = cap_views(l, g.paused, pressed);
    v.score = score_text(g);
    v.lines = lines_text(g);
    v.level = level_text(g);
    v.message = g.status();
}

}  // namespace velmar_blocks::blockspaint
