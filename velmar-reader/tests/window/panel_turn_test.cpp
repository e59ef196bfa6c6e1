#include "page_path_fixture.h"
