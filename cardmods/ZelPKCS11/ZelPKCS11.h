#pragma once
// ZelPKCS11's exports besides the token functions of <p11-kit/pkcs11.h> and
// the vendor pair of CryptokiFunctions.h. These two keep C++ linkage: their
// exported names are the mangled forms of these signatures.
#include "cardmods/common/CCryptoki.h"

// Creates the current module from a library path when there is none yet;
// otherwise does nothing. Answers 0.
unsigned long setModule(char* libraryPath);

// Makes the caller's object current (null accepted); the caller keeps it
// alive while it is current. Answers 0.
unsigned long setCryptoki(CCryptoki* cryptoki);
