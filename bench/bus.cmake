# The bus through qarn on loopback beside nats-server and redis-server (when
# installed): throughput, the cost of a Publish, round trips, a pair's latency
# beside a flood, and how long a client takes to stop. Every broker runs as its
# own process (QARN_BENCH_PROGRAM picks another qarn build).
qx_add_benchmark(bench_bus SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_bus.cpp LIBS orderconn_core foundation)
target_compile_definitions(bench_bus PRIVATE QARN_PROGRAM="$<TARGET_FILE:qarn>")
add_dependencies(bench_bus qarn)
