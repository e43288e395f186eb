#pragma once
// Engineering switches of the sequences in the host's registry (host build only): the 32-bit value
// "V1" of the key SOFTWARE\Valdrin\Orrelin4\Config\Modality\Sequence\<name>, 0 when there is none.
#ifndef SEQ_REALTIME
#include <cstdint>

// A name of 79 characters or more is refused with a message (whatever bTrace is) and reads 0; a
// key that does not open reads 0 (with a message when bTrace is set). Only a 4-byte DWORD counts.
uint32_t getMaskFromRegistry(const char* pszName, bool bTrace);
#endif
