// What a passing test writes is of no use and buries the line of a failing
// one: the test binaries keep each test's standard output and error in a
// file and show it only when the test fails.
#pragma once

// Puts, in place of GoogleTest's result printer, one that sends file
// descriptors 1 and 2 (so C code and child programs too) to a capture file
// from the start of each test to its end, and replays the capture after a
// failed test's failure lines. GoogleTest's own lines keep the real output.
// A test that ends the process (a crash, a sanitizer's report, exit) shows
// its capture on the way out.
// A test that captures or redirects the output itself sees its own
// redirection, which nests inside this one. Does nothing in the child of a
// death test that runs the binary anew, whose output GoogleTest reads, nor
// when no capture file can be made.
void install_quiet_output();
