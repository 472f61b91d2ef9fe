# The gateway simulator's decoding of received orders, their DATA directives
# and news requests.
qx_add_fuzzer(fuzz_gateway_order SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_gateway_order.cpp LIBS gateway_sim)
