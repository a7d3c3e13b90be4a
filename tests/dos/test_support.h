// Fixture folders for the DOS layer's tests.
#pragma once

#include "tests/support/temp_folder.h"

namespace dostest {

using testsupport::ReadHostFile;
using testsupport::TempFolder;

}  // namespace dostest
