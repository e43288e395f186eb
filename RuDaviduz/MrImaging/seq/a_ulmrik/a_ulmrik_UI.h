#pragma once
// ulmrik's protocol-card object (host build): the card handlers it will register. It registers
// none yet; registerUI succeeds without changing a card.
#include "common/NLSStatus.h"

class SeqLim;

class UlmrikUI {
public:
  UlmrikUI() = default;
  virtual ~UlmrikUI() = default;
  UlmrikUI(const UlmrikUI&) = delete;
  UlmrikUI& operator=(const UlmrikUI&) = delete;

  // Registers the card handlers on the limits: 0x28140002.
  virtual NLS_STATUS registerUI(SeqLim* pSeqLim);
};
