# Encoding and decoding value trees: a typical order and a compressed blob,
# against msgpack's C library where it is installed (libmsgpack-dev).
qx_add_benchmark(bench_tree SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tree.cpp LIBS foundation)
find_package(msgpack QUIET CONFIG)
if(TARGET msgpackc)
  target_link_libraries(bench_tree PRIVATE msgpackc)
  target_compile_definitions(bench_tree PRIVATE QX_HAVE_MSGPACK=1)
else()
  message(STATUS "msgpack not found: bench_tree runs without its msgpack floor")
endif()
