#include "features/updates/stock_updates.h"

#include <sys/stat.h>

#include <thread>

#include "machinery/runner.h"
#include "machinery/system_root.h"
#include "orvell_platform/text.h"

namespace velmar_launcher::features::updates {

namespace fs = std::filesystem;

bool stock_updates_blocked() {
    struct stat st {};
    return ::stat(machinery::system_path(kBlockedMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::shared_ptr<StockUpdates> StockUpdates::load(const fs::path& root, ui::UpdatesView& view) {
    auto s = std::make_shared<StockUpdates>();
    s->root = root;
    view.stock_updates_state = stock_updates_blocked() ? "On" : "Off";
    view.stock_updates_note = "Applies after restart, including in reMarkable OS. Orvell updates stay available.";
    std::error_code ec;
    s->script_present = fs::is_regular_file(root / "startup/stock-updates.sh", ec);
    view.stock_updates_script_present = s->script_present;
    return s;
}

void StockUpdates::toggled(ui::UpdatesView& view, bool block) {
    if (job) return;
    view.stock_updates_state = "Saving\u2026";
    auto [tx, rx] = machinery::channel<std::string>();
    job = std::move(rx);
    std::thread([tx = std::move(tx), root = root, block]() mutable {
        auto run =
            machinery::run_helper({{"/bin/sh", (root / "startup/stock-updates.sh").string(), block ? "block" : "allow"},
                                   {"ORVELL_REMARKABLE_ROOT=" + root.string()}},
                                  std::chrono::seconds(30));
        if (!run)
            tx.send(run.error().text());
        else if (run->success)
            tx.send(std::string(orvell_platform::text::trim(run->standard_output)));
        else
            tx.send(run->standard_error.substr(0, 200));
    }).detach();
}

void StockUpdates::show(ui::UpdatesView& view) {
    if (!job) return;
    std::string note;
    if (auto answer = job->try_receive())
        note = std::move(*answer);
    else if (job->closed())
        note = "Could not save the preference. Try again.";
    else
        return;
    job.reset();
    view.stock_updates_state = stock_updates_blocked() ? "On" : "Off";
    view.stock_updates_note = std::move(note);
}

}  // namespace velmar_launcher::features::updates
