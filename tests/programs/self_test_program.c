// The program of the update tests' packages: a native executable whose `--self-test`
// prints the first line of the VERSION file beside it, as the real program does.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2 || strcmp(argv[1], "--self-test") != 0) return 2;
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - sizeof "VERSION");
  if (n <= 0) return 3;
  path[n] = '\0';
  strcpy(strrchr(path, '/') + 1, "VERSION");
  FILE* file = fopen(path, "r");
  char line[64];
  if (!file || !fgets(line, sizeof line, file)) return 4;
  fputs(line, stdout);
  return 0;
}
