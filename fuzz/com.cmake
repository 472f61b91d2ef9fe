# The COM layer's text decoders: GUID text, UTF-8, BSTR coercion.
qx_add_fuzzer(fuzz_com_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_com_text.cpp LIBS platform)
