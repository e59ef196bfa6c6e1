// An app's app.conf as the registry and the file manager read it from an
// app folder (with a runnable program beside it), and who opens what.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "fuzz.h"
#include "velmar_ui/services/apps.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace fs = std::filesystem;
    namespace apps = velmar_ui::apps;
    const fs::path folder = as_file("", ".unused").parent_path() / "app";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::exists(folder / "run", ec)) {
        std::ofstream(folder / "run") << "#!/bin/sh\n";
        ::chmod((folder / "run").c_str(), 0755);
    }
    std::ofstream(folder / "app.conf", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto app = apps::read_app(folder);
    if (!app) return;
    const std::vector<apps::App> list{apps::terminal(), *app};
    for (const auto& ext : app->opens) {
        if (apps::find_opener(list, ext) != &list[1]) std::abort();
    }
}
