// The test support most test files need, in one include: a temp folder that
// removes itself, whole-file reading and writing, and UTF-16 text as UTF-8
// for failure messages. Test-only.
#pragma once

#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"
#include "testing/utf16_test_util.h"
