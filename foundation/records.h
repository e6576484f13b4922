// The shared records, arrays and procedure types that every subsystem
// exchanges; one include for all of them. See the three headers for what
// each group holds.
#pragma once

#include "foundation/records_basic.h"
#include "foundation/records_document.h"
#include "foundation/records_engine.h"
