// A module that carries a version block and nothing else.
int twl_ui_test_module_marker() { return 0; }
