# The order road through qarn and the gateway simulator (NewOrder to confirm,
# p50/p99 and the calling thread's CPU) beside two raw TCP ping-pongs and a bus
# ping-pong of the same sizes, the core's order rendering and confirm parsing
# per second, and the day counters of a logon.
qx_add_benchmark(bench_orders SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_orders.cpp
                 LIBS orderconn_core gateway_sim qarnbroker)
