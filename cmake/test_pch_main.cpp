// The program that holds the test programs' precompiled header (see twl_test
// in Twl.cmake); it has no tests of its own and is never run.
