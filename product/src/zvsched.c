/* Runs the scheduled report jobs listed in a job file, one line each. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  const char* jobs = argc > 1 ? argv[1] : "zvsched.job";
  FILE* file = fopen(jobs, "r");
  if (file == NULL) {
    printf("zvsched: no scheduled jobs (%s not found)\n", jobs);
    return 0;
  }
  char line[512];
  int count = 0;
  while (fgets(line, (int)sizeof line, file) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0' || line[0] == '#') continue;
    printf("zvsched: due: %s\n", line);
    ++count;
  }
  fclose(file);
  printf("zvsched: %d job(s)\n", count);
  return 0;
}
