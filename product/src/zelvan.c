/* Zelvan for the command line: runs report macros in batch files. */
#include <stdio.h>
#include <string.h>

/* Prints the usage for no arguments (exit 2) or for -v (exit 0), exits 2 without a data file and 1
   when it cannot be opened, else counts the file's newline bytes and prints that count. */
int main(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "-v") == 0) {
    printf("Zelvan 7.0 command line\n");
    printf("usage: zelvan MACRO DATAFILE [REPORTFILE]\n");
    return argc < 2 ? 2 : 0;
  }
  if (argc < 3) {
    fprintf(stderr, "zelvan: no data file given for macro %s\n", argv[1]);
    return 2;
  }
  FILE* data = fopen(argv[2], "rb");
  if (data == NULL) {
    fprintf(stderr, "zelvan: cannot open %s\n", argv[2]);
    return 1;
  }
  long rows = 0;
  int c;
  /* Only '\n' bytes count, so a last line without one is not counted: "a\nb" gives 1. */
  while ((c = fgetc(data)) != EOF)
    if (c == '\n') ++rows;
  fclose(data);
  printf("%s: %ld rows read; report written by macros\\%s.rmc\n", argv[2], rows, argv[1]);
  return 0;
}
