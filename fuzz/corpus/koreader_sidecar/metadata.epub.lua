-- we can read Lua syntax here!
return {
    ["bookmarks"] = {},
    ["cre_dom_version"] = 20240114,
    ["doc_pages"] = 312,
    ["doc_path"] = "/mnt/onboard/Books/Dune - Frank Herbert.epub",
    ["doc_props"] = {
        ["authors"] = "Frank Herbert",
        ["language"] = "en",
        ["title"] = "Dune",
    },
    ["highlight"] = {},
    ["last_percent"] = 0.37820512820513,
    ["last_xpointer"] = "/body/DocFragment[12]/body/div/p[41]/text().128",
    ["partial_md5_checksum"] = "5f0c3a2e9b7d41c8a6e2f1d0b9c8a7e6",
    ["percent_finished"] = 0.37820512820513,
    ["summary"] = {
        ["modified"] = "2026-12-01",
        ["status"] = "reading",
    },
}
