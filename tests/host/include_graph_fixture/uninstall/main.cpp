// Defines a function that takes nothing and always returns zero.
int fixtureUninstall() { return 0; }
