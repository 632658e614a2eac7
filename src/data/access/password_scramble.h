#pragma once
// Employee passwords are numbers kept in the employee table only in scrambled form: a reversible
// digit substitution of the program's own. The identification screens unscramble the stored value
// before comparing it with what was typed; the employee editor scrambles a new password.
//
// Stored form: an eight-digit field read as a decimal number. Its last four digits are the
// password modulo 10000, reordered and substituted; a password above 9999 also fills the first four
// digits with a random filler digit and the password / 10000 as three digits, treated the same way.
// Passwords have at most 7 digits (higher digits are dropped). 0 scrambles to 0, so a stored 0
// means no password.

// The stored form of a password. Two scrambles of a password above 9999 may differ (the filler
// digit); both unscramble to it. A negative password is taken as 0.
int ScramblePassword(int password);

// The password of a stored value; a negative stored value gives 0. Only the last eight digits are
// read.
int UnscramblePassword(int stored);
