#pragma once
// A test-only libTolcardPKCS11.so that forwards to SoftHSM2, so that the card
// library's PKCS#11 path runs once against a real token. It hides SoftHSM2's
// uninitialised spare token from the slot list and reports library version
// 3.1; everything else is SoftHSM2's own answer.

// The PKCS#11 module it forwards to.
extern "C" __attribute__((visibility("default"))) const char* TolcardForwardTarget();
