/*
 * Makes the inputs of the package tests with the real command line tools: minisign key pairs,
 * manifests, signed tar archives and a small installation root. The usual path is from a list of
 * files to manifest text that holds their digests, and then through a Build to make_package, which
 * signs and archives it. The manifest must be made from the same files as the archive, unless a
 * mismatch is wanted. A tool that fails raises an exception, so a test does not go on with a
 * half-made fixture. snapshot serves the other end and records an installation for comparison.
 */
#include "fixtures.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "orvell_testing/process.h"

namespace fixtures {

using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;

namespace {
void must(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("fixture step failed: " + what);
}
}  // namespace

bool have_tools() { return have("minisign") && have("tar") && have("bsdtar") && have("sha256sum"); }

Key make_key(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    Key k{dir / (name + ".pub"), dir / (name + ".key")};
    // -W makes a key without a password, so signing later asks for none, and -f replaces an
    // earlier key of the same name.
    const std::string cmd =
        "minisign -G -W -f -p " + sh(k.pub.string()) + " -s " + sh(k.sec.string()) + " >/dev/null 2>&1";
    must(run(cmd).has_value(), cmd);
    return k;
}

std::string sha256sum(const std::string& bytes) {
    orvell_testing::TempDir d;
    orvell_testing::spill(d / "in", bytes);
    // Reading through a redirect keeps the file name out of the output, whose first 64 characters
    // are the hex digest.
    auto out = run("sha256sum < " + sh((d / "in").string()));
    must(out.has_value() && out->size() >= 64, "sha256sum");
    return out->substr(0, 64);
}

std::string manifest(const std::string& id, unsigned long long build, const std::vector<File>& files,
                     const std::string& kind, const std::string& extra) {
    // Values are pasted in without JSON escaping, so ids and paths must hold no quotes or
    // backslashes. extra goes in before "files" and must therefore end with a comma if it is not
    // empty.
    std::string m = "{\n  \"schema\": 1,\n  \"platform\": \"remarkable-1\",\n  \"id\": \"" + id +
                    "\",\n  \"kind\": \"" + kind + "\",\n  \"version\": \"1.0." + std::to_string(build) +
                    "\",\n  \"build\": " + std::to_string(build) + ",\n  \"name\": \"Test " + id +
                    "\",\n  \"description\": \"A package made by the tests\",\n" + extra + "  \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        m += std::string(i ? "," : "") + "\n    {\"path\": \"" + f.path +
             "\", \"size\": " + std::to_string(f.bytes.size()) + ", \"sha256\": \"" + sha256sum(f.bytes) +
             "\", \"mode\": " + std::to_string(f.mode) + "}";
    }
    return m + "\n  ]\n}\n";
}

std::vector<File> app_files(const std::string& id, const std::string& tag) {
    // Modes are decimal as in the manifest: 493 is 0755 and 420 is 0644. The 3000 extra bytes make
    // the data file span several 512-byte tar blocks.
    return {{"apps/" + id + "/bin/app", "#!/bin/sh\necho " + tag + "\n", 493},
            {"apps/" + id + "/share/data.txt", "data of " + tag + "\n" + std::string(3000, 'x'), 420}};
}

fs::path make_package(const fs::path& out, const Build& b) {
    // The work directory stays beside the archive afterwards, because tests read the manifest and
    // signature from it.
    const fs::path work = out.parent_path() / (out.filename().string() + ".work");
    fs::remove_all(work);
    fs::create_directories(work);
    orvell_testing::spill(work / "manifest.json", b.manifest);
    if (b.key) {
        const std::string cmd = "minisign -S -s " + sh(b.key->sec.string()) + " -m " +
                                sh((work / "manifest.json").string()) + " -x " +
                                sh((work / "manifest.minisig").string()) + " >/dev/null 2>&1 </dev/null";
        must(run(cmd).has_value(), cmd);
    } else {
        // Without a key the given signature text is written as it is, which allows packages with a
        // malformed one.
        orvell_testing::spill(work / "manifest.minisig", b.signature);
    }
    std::vector<std::string> members = b.order;
    if (members.empty()) {
        members = {"manifest.json", "manifest.minisig"};
        for (const auto& f : b.files) members.push_back("payload/" + f.path);
    }
    for (const auto& f : b.files) {
        orvell_testing::put(work / "payload" / f.path, f.bytes);
        // tar records the mode found on disk, so it has to be set before archiving.
        fs::permissions(work / "payload" / f.path, static_cast<fs::perms>(f.mode));
    }
    std::string cmd;
    switch (b.archiver) {
        case Archiver::GnuUstar:
            cmd = "tar --format=ustar";
            break;
        case Archiver::GnuPax:
            cmd = "tar --format=pax";
            break;
        case Archiver::GnuGnu:
            cmd = "tar --format=gnu";
            break;
        case Archiver::Bsdtar:
            cmd = "bsdtar";
            break;
    }
    // Members named one by one: no directory members.
    cmd += " -cf " + sh(out.string()) + " -C " + sh(work.string());
    // GNU tar and bsdtar spell the same option differently.
    if (b.archiver != Archiver::Bsdtar)
        cmd += " --no-recursion";
    else
        cmd += " -n";
    for (const auto& m : members) cmd += " " + sh(m);
    must(run(cmd + " 2>&1").has_value(), cmd);
    return out;
}

void make_root(const fs::path& root, const std::optional<Key>& primary, const std::optional<Key>& reserve) {
    fs::create_directories(root / "bin");
    fs::create_directories(root / "package-keys");
    fs::copy_file("/usr/bin/minisign", root / "bin" / "minisign", fs::copy_options::overwrite_existing);
    if (primary)
        fs::copy_file(primary->pub, root / "package-keys" / "primary.pub", fs::copy_options::overwrite_existing);
    if (reserve)
        fs::copy_file(reserve->pub, root / "package-keys" / "reserve.pub", fs::copy_options::overwrite_existing);
}

std::vector<std::pair<std::string, Entry>> snapshot(const fs::path& root) {
    std::vector<std::pair<std::string, Entry>> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // Matches only the top-level packages directory, the worker's own state, and does not
        // descend into it.
        if (rel == "packages") {
            it.disable_recursion_pending();
            continue;
        }
        // Directories are not recorded, so a leftover empty one does not show up as a difference.
        if (it->is_directory() && !it->is_symlink()) continue;
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        out.emplace_back(rel, Entry{orvell_testing::slurp(it->path()), static_cast<unsigned>(st.st_mode & 07777)});
    }
    // Directory order is unspecified, so two snapshots compare equal only once sorted by path.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

}  // namespace fixtures
