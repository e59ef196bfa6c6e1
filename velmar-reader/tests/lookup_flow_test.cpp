// The dictionary look-up flow over small dictionaries made here.
#include "app/lookup_flow.h"

#include <gtest/gtest.h>
