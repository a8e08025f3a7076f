#pragma once

#include "platform/dos_error.h"
#include "run/run_context.h"

// Records a failed file operation as the pending I/O error and passes the
// result on, so the caller can test it at once.
DosError Track(RunContext& ctx, DosError result);

// The test: returns the pending code and clears it.
DosError TakePendingIo(RunContext& ctx);
