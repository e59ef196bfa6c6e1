// The reader's floor: the toolkit host at the reMarkable 2's size loading
// the reader's window (its root with its initial properties) and drawing
// the first frame into a frame of its own; no engine, no book, no
// services. velmar_cold_start_bench times it beside velmar-reader.
#include "velmar_ui/testing/cold_start.h"
#include "window/reader_window.h"

int main() {
    velmar_ui::e2e::bench::FloorHost floor(1404, 1872, "velmar_reader_floor");
    auto window = velmar_reader::readerui::ReaderWindow::create();
    if (!window) return 1;
    return floor.first_frame();
}
