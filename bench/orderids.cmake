# Order IDs drawn from the day counters.
qx_add_benchmark(bench_orderids SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_orderids.cpp LIBS orderconn_core)
