# The bus through the broker on loopback: publish-to-delivery throughput and
# round-trip latency. The broker runs in-process on a port of the system's choosing.
qx_add_benchmark(bench_bus SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bus.cpp LIBS qarnbroker foundation)
