#pragma once

// The placeholder filler lives with the string table (FillPlaceholders,
// LoadString with arguments); this header only points there.
#include "base/string_table.h"
