// An install root for the update and Add apps pages: signed packages made
// with orvell-packages' own fixtures (minisign keys made here), the outside
// verifier "startup/package-worker" as a stand-in that really checks with
// orvell-packages' verify verb, and the apply script and systemd's tools as
// stand-ins that record what they are asked.
#pragma once

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "standins.h"

namespace update_tree {

namespace fs = std::filesystem;

struct Tree {
    explicit Tree(const fs::path& dir);

    // A package file signed with the tree's key.
    fs::path package(const fs::path& out, const std::string& id, unsigned long long build,
                     const std::string& kind = "app", bool signed_by_tree = true);
    // Marks a build as installed (packages/installed/{kind}-{id}.json).
    void installed(const std::string& id, unsigned long long build, const std::string& kind = "app");

    fs::path dir;
    fs::path root;
    fixtures::Key key;
    fixtures::Key stranger;
    standins::OnPath path;
};

}  // namespace update_tree
