// The index run: one whole run of the program, from the executable's path to the
// written index file.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

// Lists the documents beside the executable (never the index itself), removes the
// temporary files that killed runs left, and puts the new index file in the place of
// the old one, its dates written with `date_separator` (as ReadDateSeparator gives it). Failures
// escape as Exception; everything the run holds is released on the way out.
void RunIndex(const Platform& platform, std::string_view date_separator);
