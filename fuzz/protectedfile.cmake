qx_add_fuzzer(fuzz_protected_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_protected_file.cpp
          ${CMAKE_SOURCE_DIR}/tool/tests/FakeCard.cpp
          ${CMAKE_SOURCE_DIR}/tool/tests/MessageRecorder.cpp
  LIBS valtrove_core)
