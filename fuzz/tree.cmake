# The value-tree decoder and the bus frame reader, fed outside bytes.
qx_add_fuzzer(fuzz_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_tree.cpp LIBS foundation)
qx_add_fuzzer(fuzz_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_frame.cpp LIBS foundation)
qx_add_fuzzer(fuzz_frame_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_frame_reader.cpp LIBS foundation)
