#pragma once
// Continuous-table special card (host build only; the real-time build compiles this module empty):
// two check boxes for the adjustments renewed while the table travels and the number of repeated
// breath-hold segments, switched on by the registry value SEQ_SPECIAL_CARD; the module's registry
// operation and error printers; and the argument records of protocol-card messages for numbers
// and positions.
#ifndef SEQ_REALTIME

#include "common/NLSStatus.h"
#include "os/Registry.h"

class SeqLim;

// Registry switch of the card.
#define CT_SPECIAL_CARD_KEY "SOFTWARE\\Valdrin\\Orrelin4\\MRConfig\\Modality\\Sequence\\CT"
#define CT_SPECIAL_CARD_VALUE "SEQ_SPECIAL_CARD"

// Reads the switch (creating it with 0 when missing) and, when it is 1, creates the parameters
// "ulfa_ct_reserved1" (update gradient offsets), "ulfa_ct_reserved2" (update frequency) and
// "ulfa_ct_reserved3" (breath-hold repeated segments). Always 0; failures are only traced.
NLS_STATUS fCTRegisterSpecialCard(SeqLim* pSeqLim);

// Modes of fCTRegistryDWord.
enum eCTRegistryMode : long {
  eCTRegRead = 1,       // *value = stored value; a missing value (or key) is created with the default
  eCTRegWrite = 2,      // stored = *value
  eCTRegAdd = 3,        // stored = *value = *value + stored (default when missing)
  eCTRegFetchAndAdd = 4 // stored = *value + stored; *value = the stored value before
};

// One operation on a DWORD value below root. Reading opens the key for reading only; a key is
// created (volatile) or written only to store a value. Values are 32-bit signed; sums wrap as
// they would in the stored DWORD. False on a null argument, an unknown mode, a value of another
// type or size, or a registry failure (printed with fPrintWin32Error).
bool fCTRegistryDWord(HKEY root, const char* pszSubKey, const char* pszValueName, long lMode,
                      long* plValue, long lDefaultValue);

// Traces "Error at <file>(<line>)." (level 1).
void fTraceErrorAt(const char* pszFile, long lLine);

// Prints "ERROR at <file>(<line>):<system text of the code>" and an end of line to the console.
void fPrintWin32Error(const char* pszFile, long lLine, long lCode);

// Argument record of a number in a protocol-card message: |integer part|, separator ('.' = 46
// when the precision is not 0, else ' ' = 32), precision, decimals as an integer.
struct CTNumberArg {
  long lIntegerPart = 0;
  long lSeparator = 0;
  long lPrecision = 0;
  long lDecimals = 0;
};

// One component of a position argument list: the label number of the component, then its number.
struct CTPositionArg {
  long lLabel = 0;
  CTNumberArg sNumber;
};

// Formats dValue with lPrecision decimals into at most 15 characters and fills *pOut from the
// text. Returns 127 when the text's value is 0 or more (minus zero included), 399 when negative.
// A text longer than 15 characters, a negative precision or a null record is refused: 0 is
// returned and *pOut is left unchanged.
long fFormatNumberArg(CTNumberArg* pOut, double dValue, long lPrecision);

// Label of a position (sagittal, coronal, transverse) against a reference: 163 when every
// component lies within 1.0 of the reference (a difference that is not a number counts as within);
// otherwise 164 to 171 by the signs of the components (0 positive, not a number negative), and
// paOut (three entries, may be null) receives |component| with one decimal each.
long fPositionLabel(const double* pdPosition, const double* pdReference, CTPositionArg* paOut);

#endif // SEQ_REALTIME
