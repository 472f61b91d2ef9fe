# Decoders of the order connection: received fixed-width records, layout INI
# text, name/value bodies and the TMP extension record.
qx_add_fuzzer(fuzz_fixedformat_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fixedformat_record.cpp LIBS orderconn_core)
qx_add_fuzzer(fuzz_fixedformat_layout SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_fixedformat_layout.cpp LIBS orderconn_core)
qx_add_fuzzer(fuzz_name_value_message SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_name_value_message.cpp LIBS orderconn_core)
qx_add_fuzzer(fuzz_tmp_ext_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_tmp_ext_record.cpp LIBS orderconn_core)
