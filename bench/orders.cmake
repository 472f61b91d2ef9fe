# The order road through qarn and the gateway simulator (NewOrder to confirm,
# p50/p99, beside a raw ping-pong of the same sizes), and the core's order
# rendering and confirm parsing per second.
qx_add_benchmark(bench_orders SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_orders.cpp
                 LIBS orderconn_core gateway_sim qarnbroker)
