# The broker under a flood: delivery latency of a quiet pair beside a client
# publishing large frames at full speed, and the broker's peak memory. The
# broker runs as its own process (QARN_BENCH_PROGRAM picks another build).
qx_add_benchmark(bench_broker_flood SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_broker_flood.cpp LIBS foundation)
target_compile_definitions(bench_broker_flood PRIVATE QARN_PROGRAM="$<TARGET_FILE:qarn>")
add_dependencies(bench_broker_flood qarn)
