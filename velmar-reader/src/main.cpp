/*
 * Installs the window modes first, because velmar_reader::main never returns and its dispatch
 * needs them.
 */
#include "modes/app.h"
#include "modes/preview.h"
#include "reading/reading.h"

int main(int argc, char** argv) {
    velmar_reader::app::install_window_modes(
        {.run = &velmar_reader::app::reading_mode, .preview = &velmar_reader::app::preview_window});
    velmar_reader::main(argc, argv);
}
