# The gateway simulator's logons against the size of its session table.
qx_add_benchmark(bench_gateway_logons SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_gateway_logons.cpp
                 LIBS gateway_sim qarnbroker)
