// What the cloud folder's files share. cloud_folder.cpp is the feature's
// state (its settings file, the accounts imported, what the page shows);
// rclone_conf.cpp reads rclone.conf as rclone does and checks every
// account; cloud_library.cpp is the library folder a books sync fills
// (the stage, the move into the library, the prune, a local account's
// folder); cloud_sync.cpp starts and watches the rclone jobs.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmar_launcher::cloud {

// A folder inside an account: no control character, "\\" or ":", no
// leading "/", and no part that starts with "." or holds "..".
bool relative_folder(std::string_view folder);

// Removes the stages a session that died mid-sync left in the Books folder.
void remove_old_stages(const std::filesystem::path& books);

}  // namespace velmar_launcher::cloud
