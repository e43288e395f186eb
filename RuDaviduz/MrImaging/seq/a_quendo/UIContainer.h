#pragma once
// Protocol-card container of the angiography sequence (card handlers are not built yet).
class SeqLim;

class UIContainer {
public:
  // Registers the sequence's card handlers: none yet; true.
  bool registerUI(SeqLim*, bool) { return true; }
};

// The view-sharing special card (host build; not built yet).
class AdvMRAUI {};
