/*
 * Builds an install root under a test folder, with shell scripts in place of the verifier, the
 * apply step and systemd's tools. Packages are signed with one of two keys, and the verifier
 * script is given only the first, so the choice of key decides whether a check passes. Environment
 * variables read when the scripts run set the delay, unit state and results.
 */
#include "update_tree.h"

#include "orvell_testing/files.h"

namespace update_tree {

Tree::Tree(const fs::path& d) : dir(d), root(d / "root"), path(d / "standins") {
    key = fixtures::make_key(d / "keys", "primary");
    stranger = fixtures::make_key(d / "keys", "stranger");
    fs::create_directories(root / "run");
    fs::create_directories(root / "books/Updates");
    // The key must exist by now, since its path is written into the script text. mktemp -u only
    // makes up a name, so nothing is there when verify starts. A failed check hands on its exit
    // status and last error line; only a passed one adds the package path to checked.
    standins::script(root / "startup/package-worker",
                     "[ \"$1\" = check ] || exit 2\n"
                     "[ -n \"$WORKER_DELAY\" ] && sleep $WORKER_DELAY\n"
                     "out=$(mktemp -u)\n"
                     "'" ORVELL_PACKAGES_PROGRAM "' verify \"$2\" \"$out\" /usr/bin/minisign '" +
                         key.pub.string() + "' >/dev/null 2>" + (d / "worker.err").string() +
                         "\ns=$?\nrm -rf \"$out\"\n"
                         "[ $s = 0 ] || { tail -n1 " +
                         (d / "worker.err").string() +
                         " >&2; exit $s; }\n"
                         "echo \"$2\" >>" +
                         (d / "checked").string());
    // The apply unit: systemd-run starts the command after its options.
    path.add("systemd-run", "while [ \"${1#--}\" != \"$1\" ]; do shift; done\n\"$@\" &\nexit ${SYSTEMD_RUN_STATUS:-0}");
    path.add("systemctl", "case \"$1\" in show) echo \"ActiveState=${UNIT_STATE:-active}\" ;; esac\nexit 0");
    // An APPLY_RESULT that is set but empty writes an empty result file; only an unset one gives
    // success.
    standins::script(root / "startup/package-apply.sh", "cp \"$1\" " + (d / "applied.orvell").string() +
                                                            "\n"
                                                            "printf '%b' \"${APPLY_RESULT-success\\n}\" >" +
                                                            root.string() + "/run/package-result-$2");
}

fs::path Tree::package(const fs::path& out, const std::string& id, unsigned long long build, const std::string& kind,
                       bool signed_by_tree) {
    fixtures::Build b;
    b.files = kind == "app"
                  ? fixtures::app_files(id, std::to_string(build))
                  : std::vector<fixtures::File>{{"bin/orvell-build", "build " + std::to_string(build) + "\n", 493}};
    b.manifest = fixtures::manifest(id, build, b.files, kind);
    b.key = signed_by_tree ? key : stranger;
    return fixtures::make_package(out, b);
}

void Tree::installed(const std::string& id, unsigned long long build, const std::string& kind) {
    // Only the manifest is written, not the files it lists: kind app with id notes becomes
    // app-notes.json.
    orvell_testing::put(root / "packages/installed" / (kind + "-" + id + ".json"),
                        fixtures::manifest(id, build,
                                           kind == "app" ? fixtures::app_files(id, "x")
                                                         : std::vector<fixtures::File>{{"bin/orvell-build", "x", 493}},
                                           kind));
}

}  // namespace update_tree
