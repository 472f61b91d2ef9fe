# Frame painting and the frame's message logic (needs the Qt layer).
if(TARGET skin)
  qx_add_benchmark(bench_skin_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_frame_bench.cpp LIBS skin)
endif()
