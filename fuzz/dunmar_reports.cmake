# The connection core's handlers of received confirms, fills, replays and news.
qx_add_fuzzer(fuzz_dunmar_reports SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dunmar_reports.cpp LIBS orderconn_core)
