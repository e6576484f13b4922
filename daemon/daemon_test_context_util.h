// Former name of daemon/daemon_context_test_util.h (tests only), kept so the
// tests written against it build; include the new name.
#pragma once

#include "daemon/daemon_context_test_util.h"
