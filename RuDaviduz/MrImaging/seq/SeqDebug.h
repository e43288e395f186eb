#pragma once
// Engineering switches of the sequences, read by name.
// Host build: the 32-bit value "V1" of the registry key
// SOFTWARE\Valdrin\Orrelin4\Config\Modality\Sequence\<name>, 0 when there is none.
// Real-time build (no registry on the measurement computer): the environment variable <name>,
// read as a hexadecimal number with or without a leading 0x up to the first character that is no
// hexadecimal digit (low 32 bits); 0 when it is unset or does not begin with a hexadecimal digit.
#include <cstdint>

// Host: a name of 79 characters or more is refused with a message (whatever bTrace is) and reads 0;
// a key that does not open reads 0 (with a message when bTrace is set). Only a 4-byte DWORD counts.
// Real time: bTrace is not used.
uint32_t getMaskFromRegistry(const char* pszName, bool bTrace);
