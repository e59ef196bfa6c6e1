// Selection, highlights, notes and bookmarks on a real book.
#include "app/marks_flow.h"

#include <gtest/gtest.h>
