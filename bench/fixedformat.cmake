# Rendering and parsing of exchange records with the built-in layouts.
qx_add_benchmark(bench_fixedformat SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_fixedformat.cpp LIBS orderconn_core)
