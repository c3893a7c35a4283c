// Defines a function that takes nothing and always returns zero.
int fixtureShell() { return 0; }
