/*
 * Holds the token functions as data for the preprocessor: a user defines a macro of three
 * arguments, passes it to the combined list, and gets one piece of code per function. The
 * parameter group makes signatures, the argument group makes the forwarding call, and the name is
 * also turned into the string that dlsym looks up. A call thus passes from an export to the
 * CCryptoki operation of the same name and on to the cached pointer of that name. Changing an
 * entry changes all of these together, so every binary that shares the entry table has to be
 * rebuilt.
 */
#pragma once
// The token functions that ZelPKCS11 forwards, in the slot order of
// CryptokiEntryTable, as one X-macro so that the entry table, the call
// operations of CCryptoki, ZelPKCS11's exports and ZelMPKCS11's routed calls
// all come from this single list. Each entry is X(name, (parameters), (arguments)).
//
// The standard ones follow CK_FUNCTION_LIST except C_WaitForSlotEvent, which
// sits 8th.
#include <p11-kit/pkcs11.h>

// The position of an entry fixes its place in CryptokiEntryTable. With 8-byte pointers the module
// handle sits at offset 0, C_Initialize at 8 and C_WaitForSlotEvent, the 8th, at 64. The
// parentheses around each group keep its commas within one macro argument. The argument group must
// repeat the parameters in order: handles and lengths are the same integer type, so swapping
// hSession and hObject in C_DestroyObject would still compile and forward wrong values. Parameter
// types must match the header's declarations, because the exports define those same C functions. A
// new entry also needs its name and count in the export test.
#define ZEL_CRYPTOKI_STANDARD_FUNCTIONS(X)                                                       \
  X(C_Initialize, (CK_VOID_PTR pInitArgs), (pInitArgs))                                          \
  X(C_Finalize, (CK_VOID_PTR pReserved), (pReserved))                                            \
  X(C_GetInfo, (CK_INFO_PTR pInfo), (pInfo))                                                     \
  X(C_GetFunctionList, (CK_FUNCTION_LIST_PTR_PTR ppFunctionList), (ppFunctionList))              \
  X(C_GetSlotList, (CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount),     \
    (tokenPresent, pSlotList, pulCount))                                                         \
  X(C_GetSlotInfo, (CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo), (slotID, pInfo))                 \
  X(C_GetTokenInfo, (CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo), (slotID, pInfo))               \
  X(C_WaitForSlotEvent, (CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved),           \
    (flags, pSlot, pReserved))                                                                   \
  X(C_GetMechanismList,                                                                          \
    (CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount),            \
    (slotID, pMechanismList, pulCount))                                                          \
  X(C_GetMechanismInfo, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo), \
    (slotID, type, pInfo))                                                                       \
  X(C_InitToken,                                                                                 \
    (CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel),        \
    (slotID, pPin, ulPinLen, pLabel))                                                            \
  X(C_InitPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen),            \
    (hSession, pPin, ulPinLen))                                                                  \
  X(C_SetPIN,                                                                                    \
    (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen,                     \
     CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen),                                                \
    (hSession, pOldPin, ulOldLen, pNewPin, ulNewLen))                                            \
  X(C_OpenSession,                                                                               \
    (CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,              \
     CK_SESSION_HANDLE_PTR phSession),                                                           \
    (slotID, flags, pApplication, Notify, phSession))                                            \
  X(C_CloseSession, (CK_SESSION_HANDLE hSession), (hSession))                                    \
  X(C_CloseAllSessions, (CK_SLOT_ID slotID), (slotID))                                           \
  X(C_GetSessionInfo, (CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo), (hSession, pInfo)) \
  X(C_GetOperationState,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState,                                    \
     CK_ULONG_PTR pulOperationStateLen),                                                         \
    (hSession, pOperationState, pulOperationStateLen))                                           \
  X(C_SetOperationState,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState, CK_ULONG ulOperationStateLen,      \
     CK_OBJECT_HANDLE hEncryptionKey, CK_OBJECT_HANDLE hAuthenticationKey),                      \
    (hSession, pOperationState, ulOperationStateLen, hEncryptionKey, hAuthenticationKey))        \
  X(C_Login,                                                                                     \
    (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen), \
    (hSession, userType, pPin, ulPinLen))                                                        \
  X(C_Logout, (CK_SESSION_HANDLE hSession), (hSession))                                          \
  X(C_CreateObject,                                                                              \
    (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,                   \
     CK_OBJECT_HANDLE_PTR phObject),                                                             \
    (hSession, pTemplate, ulCount, phObject))                                                    \
  X(C_CopyObject,                                                                                \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,           \
     CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phNewObject),                                        \
    (hSession, hObject, pTemplate, ulCount, phNewObject))                                        \
  X(C_DestroyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject), (hSession, hObject)) \
  X(C_GetObjectSize,                                                                             \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize),                \
    (hSession, hObject, pulSize))                                                                \
  X(C_GetAttributeValue,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,           \
     CK_ULONG ulCount),                                                                          \
    (hSession, hObject, pTemplate, ulCount))                                                     \
  X(C_SetAttributeValue,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,           \
     CK_ULONG ulCount),                                                                          \
    (hSession, hObject, pTemplate, ulCount))                                                     \
  X(C_FindObjectsInit, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount), \
    (hSession, pTemplate, ulCount))                                                              \
  X(C_FindObjects,                                                                               \
    (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount,       \
     CK_ULONG_PTR pulObjectCount),                                                               \
    (hSession, phObject, ulMaxObjectCount, pulObjectCount))                                      \
  X(C_FindObjectsFinal, (CK_SESSION_HANDLE hSession), (hSession))                                \
  X(C_EncryptInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey), \
    (hSession, pMechanism, hKey))                                                                \
  X(C_Encrypt,                                                                                   \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,                          \
     CK_BYTE_PTR pEncryptedData, CK_ULONG_PTR pulEncryptedDataLen),                              \
    (hSession, pData, ulDataLen, pEncryptedData, pulEncryptedDataLen))                           \
  X(C_EncryptUpdate,                                                                             \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,                          \
     CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen),                              \
    (hSession, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen))                           \
  X(C_EncryptFinal,                                                                              \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastEncryptedPart,                                 \
     CK_ULONG_PTR pulLastEncryptedPartLen),                                                      \
    (hSession, pLastEncryptedPart, pulLastEncryptedPartLen))                                     \
  X(C_DecryptInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey), \
    (hSession, pMechanism, hKey))                                                                \
  X(C_Decrypt,                                                                                   \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen,        \
     CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen),                                                \
    (hSession, pEncryptedData, ulEncryptedDataLen, pData, pulDataLen))                           \
  X(C_DecryptUpdate,                                                                             \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen,        \
     CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen),                                                \
    (hSession, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen))                           \
  X(C_DecryptFinal,                                                                              \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen),            \
    (hSession, pLastPart, pulLastPartLen))                                                       \
  X(C_DigestInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism),                     \
    (hSession, pMechanism))                                                                      \
  X(C_Digest,                                                                                    \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,     \
     CK_ULONG_PTR pulDigestLen),                                                                 \
    (hSession, pData, ulDataLen, pDigest, pulDigestLen))                                         \
  X(C_DigestUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen),         \
    (hSession, pPart, ulPartLen))                                                                \
  X(C_DigestKey, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey), (hSession, hKey))          \
  X(C_DigestFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen), \
    (hSession, pDigest, pulDigestLen))                                                           \
  X(C_SignInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey), \
    (hSession, pMechanism, hKey))                                                                \
  X(C_Sign,                                                                                      \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,  \
     CK_ULONG_PTR pulSignatureLen),                                                              \
    (hSession, pData, ulDataLen, pSignature, pulSignatureLen))                                   \
  X(C_SignUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen),           \
    (hSession, pPart, ulPartLen))                                                                \
  X(C_SignFinal,                                                                                 \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen),          \
    (hSession, pSignature, pulSignatureLen))                                                     \
  X(C_SignRecoverInit,                                                                           \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey),            \
    (hSession, pMechanism, hKey))                                                                \
  X(C_SignRecover,                                                                               \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,  \
     CK_ULONG_PTR pulSignatureLen),                                                              \
    (hSession, pData, ulDataLen, pSignature, pulSignatureLen))                                   \
  X(C_VerifyInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey), \
    (hSession, pMechanism, hKey))                                                                \
  X(C_Verify,                                                                                    \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature,  \
     CK_ULONG ulSignatureLen),                                                                   \
    (hSession, pData, ulDataLen, pSignature, ulSignatureLen))                                    \
  X(C_VerifyUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen),         \
    (hSession, pPart, ulPartLen))                                                                \
  X(C_VerifyFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen), \
    (hSession, pSignature, ulSignatureLen))                                                      \
  X(C_VerifyRecoverInit,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey),            \
    (hSession, pMechanism, hKey))                                                                \
  X(C_VerifyRecover,                                                                             \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen,                \
     CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen),                                                \
    (hSession, pSignature, ulSignatureLen, pData, pulDataLen))                                   \
  X(C_DigestEncryptUpdate,                                                                       \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,                          \
     CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen),                              \
    (hSession, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen))                           \
  X(C_DecryptDigestUpdate,                                                                       \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen,        \
     CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen),                                                \
    (hSession, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen))                           \
  X(C_SignEncryptUpdate,                                                                         \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,                          \
     CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen),                              \
    (hSession, pPart, ulPartLen, pEncryptedPart, pulEncryptedPartLen))                           \
  X(C_DecryptVerifyUpdate,                                                                       \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen,        \
     CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen),                                                \
    (hSession, pEncryptedPart, ulEncryptedPartLen, pPart, pulPartLen))                           \
  X(C_GenerateKey,                                                                               \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pTemplate,        \
     CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phKey),                                              \
    (hSession, pMechanism, pTemplate, ulCount, phKey))                                           \
  X(C_GenerateKeyPair,                                                                           \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,                                    \
     CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount,                    \
     CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,                  \
     CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey),                       \
    (hSession, pMechanism, pPublicKeyTemplate, ulPublicKeyAttributeCount, pPrivateKeyTemplate,   \
     ulPrivateKeyAttributeCount, phPublicKey, phPrivateKey))                                     \
  X(C_WrapKey,                                                                                   \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hWrappingKey,     \
     CK_OBJECT_HANDLE hKey, CK_BYTE_PTR pWrappedKey, CK_ULONG_PTR pulWrappedKeyLen),             \
    (hSession, pMechanism, hWrappingKey, hKey, pWrappedKey, pulWrappedKeyLen))                   \
  X(C_UnwrapKey,                                                                                 \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hUnwrappingKey,   \
     CK_BYTE_PTR pWrappedKey, CK_ULONG ulWrappedKeyLen, CK_ATTRIBUTE_PTR pTemplate,              \
     CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey),                                     \
    (hSession, pMechanism, hUnwrappingKey, pWrappedKey, ulWrappedKeyLen, pTemplate,              \
     ulAttributeCount, phKey))                                                                   \
  X(C_DeriveKey,                                                                                 \
    (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hBaseKey,         \
     CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey),         \
    (hSession, pMechanism, hBaseKey, pTemplate, ulAttributeCount, phKey))                        \
  X(C_SeedRandom, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen),           \
    (hSession, pSeed, ulSeedLen))                                                                \
  X(C_GenerateRandom,                                                                            \
    (CK_SESSION_HANDLE hSession, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen),                  \
    (hSession, RandomData, ulRandomLen))                                                         \
  X(C_GetFunctionStatus, (CK_SESSION_HANDLE hSession), (hSession))                               \
  X(C_CancelFunction, (CK_SESSION_HANDLE hSession), (hSession))

// The vendor pair; its meaning belongs to the loaded library.
#define ZEL_CRYPTOKI_VENDOR_FUNCTIONS(X)                                                         \
  X(C_ZelGetKeyObject,                                                                           \
    (CK_SESSION_HANDLE hSession, CK_ULONG ulKeyType, CK_VOID_PTR pKeyObject,                     \
     CK_ULONG ulKeyObjectLen, CK_ULONG_PTR pulResult),                                           \
    (hSession, ulKeyType, pKeyObject, ulKeyObjectLen, pulResult))                                \
  X(C_ZelReleaseKeyObject, (CK_SESSION_HANDLE hSession, CK_ULONG ulKeyObject),                   \
    (hSession, ulKeyObject))

// Standard functions come first, so the vendor pair takes slots 69 and 70 and a standard function
// added later would move both. Nothing separates the entries, so the macro passed as X must end
// its own expansion, with a semicolon for a declaration or a braced body for a definition. X must
// be defined where this list is used, not where it is written, which is why users define it just
// before and can undefine it right after.
#define ZEL_CRYPTOKI_FUNCTIONS(X)    \
  ZEL_CRYPTOKI_STANDARD_FUNCTIONS(X) \
  ZEL_CRYPTOKI_VENDOR_FUNCTIONS(X)

// The vendor pair is not declared by <p11-kit/pkcs11.h>.
extern "C" {
// Must agree with the entry in the vendor list, since ZelPKCS11 defines the export from that entry
// and two C functions of one name cannot differ in their parameters. C linkage keeps the exported
// name plain, without the C++ mangling that setModule and setCryptoki have. The CCryptoki
// operation of the same name is a class member and does not clash with it. A loaded library
// without this entry point gives kCryptokiUnavailable, and pulResult is then left as the caller
// set it.
CK_RV C_ZelGetKeyObject(CK_SESSION_HANDLE hSession, CK_ULONG ulKeyType, CK_VOID_PTR pKeyObject,
                        CK_ULONG ulKeyObjectLen, CK_ULONG_PTR pulResult);
// The key object is passed here as a number by value, whereas the function above takes a pointer
// and a length. Both parameters are the same integer type, so the compiler does not notice when a
// caller swaps them. The dispatch code keeps no record of key objects and does not check that one
// was obtained before; it hands both numbers to the loaded library and returns its answer
// unchanged.
CK_RV C_ZelReleaseKeyObject(CK_SESSION_HANDLE hSession, CK_ULONG ulKeyObject);
}
