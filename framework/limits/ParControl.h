#pragma once
// The control part of every limit. The display-mode word is what setDisplayMode sets; a limit that
// a SeqLim setter declared shows 4 (editable) until the sequence sets another mode. Protocol-card
// code treats a word with the bit values 2 or 4 as a parameter that is shown (2 read-only, 4
// editable) and 1 as hidden; 0 means never declared.
class ParControl {
public:
  static constexpr long kDisplayHidden = 1;
  static constexpr long kDisplayReadOnly = 2;
  static constexpr long kDisplayEditable = 4;

  void setDisplayMode(long mode) { m_lDisplayMode = mode; }
  long getDisplayMode() const { return m_lDisplayMode; }
  bool isShown() const { return (m_lDisplayMode & (kDisplayReadOnly | kDisplayEditable)) != 0; }

  void setIsFixed(bool fixed) { m_bIsFixed = fixed; }
  bool isFixed() const { return m_bIsFixed; }

  // The increment kind passed to the setter (e.g. 8 of setPELines); 0 for a plain increment.
  long getIncMode() const { return m_lIncMode; }
  void setIncMode(long mode) { m_lIncMode = mode; }

  bool mrfw_isDeclared() const { return m_bDeclared; }
  // Called by every declaring SeqLim setter.
  void mrfw_declare() {
    m_bDeclared = true;
    if (m_lDisplayMode == 0) m_lDisplayMode = kDisplayEditable;
  }

private:
  long m_lDisplayMode = 0;
  long m_lIncMode = 0;
  bool m_bIsFixed = false;
  bool m_bDeclared = false;
};
