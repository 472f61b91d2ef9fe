# Store and restore of a large protected file beside zlib on the same chunks,
# in memory and writing a new file that is synced and renamed, as the tool does.
qx_add_benchmark(bench_protected_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_protected_file.cpp
          ${CMAKE_SOURCE_DIR}/tool/tests/FakeCard.cpp
          ${CMAKE_SOURCE_DIR}/tool/tests/MessageRecorder.cpp
  LIBS valtrove_core)
