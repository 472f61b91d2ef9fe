// A library without C_GetFunctionList, for the load-failure path.
extern "C" __attribute__((visibility("default"))) int TolcardNoEntryMarker() { return 1; }
