// Drawing and blitting: the update asked for each refresh kind, the frame
// inverted and sent again, and the fused way's damage check.
#include "app/draw.h"

#include "page_path_fixture.h"
#include "view/publish.h"

namespace {

using namespace page_path;
using orvell_testing::said;

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new page_path::Environment);

}  // namespace
