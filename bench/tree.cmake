# Encoding and decoding value trees: a typical order and a compressed blob.
qx_add_benchmark(bench_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tree.cpp LIBS foundation)
