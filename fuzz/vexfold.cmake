# The card library fed outside bytes: certificate values from the token and
# raw card answers, through the simulated vendor library and card.
qx_add_fuzzer(fuzz_vexfold_card
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_vexfold_card.cpp
  LIBS VexfoldCore TolcardPKCS11 TolcardPcscHook)
