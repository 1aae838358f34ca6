// What most of the module's tests include, parsed once for the whole program.
#pragma once

#include "adapters/module0/gbe1_context.h"
#include "hwl_status.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"
