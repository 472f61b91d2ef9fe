#pragma once
#include "foundation/text/AnsiString.h"
#include "tool/MD5.h"

// The 32 lowercase hexadecimal characters of a digest, in digest order.
UFC::AnsiString MD5HexString(const MD5Bytes& digest);
