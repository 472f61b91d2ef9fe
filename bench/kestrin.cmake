# The order road through Kestrin's COM surface: NewOrder to its confirm event
# (p50/p99) over qarn and the gateway simulator, by vtable and by Invoke.
# Both servers are registered from the build into a temporary registry.
if(TARGET Kestrin AND TARGET gateway_sim)
  qx_add_benchmark(bench_kestrin SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_kestrin.cpp
                   LIBS gateway_sim qarnbroker platform)
  target_compile_definitions(bench_kestrin PRIVATE TRADENOTE_LIBRARY="$<TARGET_FILE:TradeNote>"
                             KESTRIN_LIBRARY="$<TARGET_FILE:Kestrin>")
  add_dependencies(bench_kestrin Kestrin TradeNote)
endif()
