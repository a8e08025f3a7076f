/*
 * Runs the program on the native platform, returning its exit code.
 */
#include "platform/native_platform.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  NativePlatform platform(argc, argv);
  return RunVorquelin(platform);
}
