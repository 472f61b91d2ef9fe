# The broker's reading of what its clients send: frame splitting, the frame
# factories and routing, fed outside bytes.
qx_add_fuzzer(fuzz_broker_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_broker_input.cpp LIBS qarnbroker)
