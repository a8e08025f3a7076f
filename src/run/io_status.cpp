/*
 * Keeps the latest failure in ctx.pendingIo until taken; a later success leaves it there.
 */
#include "run/io_status.h"

DosError Track(RunContext& ctx, DosError result) {
  if (result != DosError::kNone) ctx.pendingIo = result;
  return result;
}

DosError TakePendingIo(RunContext& ctx) {
  const DosError pending = ctx.pendingIo;
  ctx.pendingIo = DosError::kNone;
  return pending;
}
