# Dates run to 2099 and packets past 2 GiB on every host: time_t and off_t
# must be 64-bit. glibc (2.34 on) gives them to 32-bit programs with
# _TIME_BITS=64, which needs _FILE_OFFSET_BITS=64; 64-bit hosts have them
# anyway. A host that cannot give 64-bit time stops here rather than
# build a program whose dates go wrong in January 2038.
set(VORQUELIN_TIME_DEFINITIONS _FILE_OFFSET_BITS=64 _TIME_BITS=64)
include(CheckCXXSourceCompiles)
list(TRANSFORM VORQUELIN_TIME_DEFINITIONS PREPEND -D OUTPUT_VARIABLE CMAKE_REQUIRED_DEFINITIONS)
check_cxx_source_compiles([[
#include <sys/types.h>
#include <ctime>
static_assert(sizeof(std::time_t) == 8, "time_t");
static_assert(sizeof(off_t) == 8, "off_t");
int main() {}
]] VORQUELIN_64BIT_TIME)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT VORQUELIN_64BIT_TIME)
  list(JOIN VORQUELIN_TIME_DEFINITIONS " " definitions)
  message(FATAL_ERROR "This system's C library gives no 64-bit time_t and off_t, even with "
    "${definitions}: the program's dates would go wrong from 2038-01-19 on. "
    "Build with glibc 2.34 or later (or another C library with 64-bit time) on a 32-bit system.")
endif()
