#include "RuDaviduz/MrImaging/seq/a_ulmrik/a_ulmrik_UI.h"

NLS_STATUS UlmrikUI::registerUI(SeqLim*) { return 0x28140002; }
