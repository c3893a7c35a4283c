// Defines a function that takes nothing and always returns zero.
int fixtureSetup() { return 0; }
