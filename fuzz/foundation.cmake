# Decoders of the foundation: the wire form of a string, the INI reader.
qx_add_fuzzer(fuzz_ansistring_wire SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ansistring_wire.cpp LIBS foundation)
qx_add_fuzzer(fuzz_uinifile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_uinifile.cpp LIBS foundation)
