// sarvik's kernel settings: readout asymmetries per contrast, asymmetric-echo mode and field, the
// swap of contrast 0, and the switches taken from the protocol.
#include "RuDaviduz/MrImaging/seq/a_sarvik/a_sarvik.h"
#include "config/System.h"
#include "limits/SeqLim.h"
#include "protocol/MrProt.h"

#include <gtest/gtest.h>

namespace {

// Sets up a protocol, passes it to Quendo::fSetKernelParameter and reads the result back from the
// kernel the object owns. The table covers how echo mode, number of contrasts, field strength and
// the swap argument decide the readout share before the echo. The second test calls the same
// object twice to see its switches follow the protocol.
struct AsymRow {
  const char* name;
  bool asymmetric;
  long mode, contrasts;
  double b0_T;
  bool swap;
  NLS_STATUS status;
  double before0, after0, before1, after1; // share of the readout before / after the echo
};

// With one contrast the shortened share lies before echo 0. With two it moves behind echo 0 and
// before echo 1, so contrast 0 reads 0.5 and contrast 1 shows the shortening, 0.30859375 (79/256)
// in mode 1.
TEST(SarvikKernelParameters, ReadoutAsymmetries) {
  const AsymRow rows[] = {
      {"symmetric, two contrasts", false, 1, 2, 1.5, false, 0x28140002, 0.5, 0.5, 0.5, 0.5},
      {"mode 1, one contrast", true, 1, 1, 1.5, false, 0x28140002, 0.30859375, 0.5, 0.5, 0.5},
      {"mode 1, two contrasts", true, 1, 2, 1.5, false, 0x28140002, 0.5, 0.30859375, 0.30859375, 0.5},
      {"mode 2, one contrast", true, 2, 1, 1.5, false, 0x28140002, 0.1640625, 0.5, 0.5, 0.5},
      {"mode 2, two contrasts at 1.5 T", true, 2, 2, 1.5, false, 0x28140002, 0.5, 0.1640625, 0.1640625, 0.5},
      {"mode 2, two contrasts at 3 T", true, 2, 2, 3.0, false, 0x28140002, 0.5, 0.125, 0.125, 0.5},
      {"swap exchanges contrast 0's pair", true, 1, 1, 1.5, true, 0x28140002, 0.5, 0.30859375, 0.5, 0.5},
      {"swap without asymmetric echo does nothing", false, 1, 1, 1.5, true, 0x28140002, 0.5, 0.5, 0.5, 0.5},
      {"an undefined mode", true, 3, 1, 1.5, false, 0xee14000d, 0.5, 0.5, 0.5, 0.5},
  };
  for (const AsymRow& r : rows) {
    SCOPED_TRACE(r.name);
    // The field strength matters in mode 2 with two contrasts: 0.1640625 at 1.5 T, 0.125 at 3 T.
    mrfw::cfg::system().b0_T = r.b0_T;
    MrProt prot;
    prot.kSpace().asymmetricEcho(r.asymmetric);
    prot.kSpace().asymmetricEchoMode(r.mode);
    prot.contrasts(r.contrasts);
    SeqLim lim;
    // A new object per row keeps shares set by an earlier row from reaching the undefined mode,
    // which must report 0.5 along with its error.
    Quendo q;
    EXPECT_EQ(q.fSetKernelParameter(&prot, &lim, r.swap), r.status);
    // The share before the echo per contrast (the swap moves contrast 0's "after" there).
    EXPECT_DOUBLE_EQ(q.getKernel().getadReadOutAsym(0), r.before0);
    if (r.contrasts == 2) {
      EXPECT_DOUBLE_EQ(q.getKernel().getadReadOutAsym(1), r.before1);
    }
  }
  // The configuration is shared between tests, so the field strength is put back.
  mrfw::cfg::system().b0_T = 1.494;
}

TEST(SarvikKernelParameters, SwitchesFromTheProtocol) {
  MrProt prot;
  SeqLim lim;
  Quendo q;
  prot.TOM(2);
  prot.preparationPulses().fatSuppression(SEQ::WATER_EXCITATION);
  ASSERT_EQ(q.fSetKernelParameter(&prot, &lim, false), 0x28140002);
  EXPECT_FALSE(q.getKernel().getbPerformNegativeTEFillCheck()) << "minimum TE: no negative TE fill check";
  EXPECT_EQ(q.getKernel().geteWEMode(), SBBKESPKernel::WE_121_180);
  // The object is reused on purpose: the second call has to overwrite both settings left by the
  // first.
  prot.TOM(1);
  prot.preparationPulses().fatSuppression(SEQ::WATER_EXCITATION_FAST);
  ASSERT_EQ(q.fSetKernelParameter(&prot, &lim, false), 0x28140002);
  EXPECT_TRUE(q.getKernel().getbPerformNegativeTEFillCheck());
  EXPECT_EQ(q.getKernel().geteWEMode(), SBBKESPKernel::WE_11_180);
}

} // namespace
