#include "platform/native_platform.h"
#include "run/run_context.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  NativePlatform platform(argc, argv);
  RunContext ctx(platform);
  return RunVorquelin(ctx);
}
