// A module that carries nothing but what its build gives it (a version block,
// or none), read back by the version record tests.
extern "C" int twl_tb_test_module_marker() { return 1; }
