// Defines a function that takes nothing and always returns zero.
int fixtureEntry() { return 0; }
