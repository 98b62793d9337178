// A module with a beta version block, for the about box to describe.
extern "C" int TwlTb2BetaModuleMarker() { return 1; }
