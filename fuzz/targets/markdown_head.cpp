// The metadata block a Markdown book opens with, read for its title,
// authors, language and abstract.
#include "fuzz.h"
#include "yaml_head.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) { (void)crengine_shim::read_markdown_head(bytes); }
