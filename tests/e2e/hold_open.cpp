// Holds a file open for reading as a program of the C runtime does: fopen
// shares reading and writing with other processes, not deletion. Prints
// "held" once it has the file, and lets it go when its input ends.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
