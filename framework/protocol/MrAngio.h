#pragma once
// Angiography section (640 bytes): 16 flow-encoding records at 4i, encoding count (long 64),
// TONE ramp, orientation, inflow mode, dynamic reconstruction mode, temporal interpolation,
// phase-contrast flow mode, and a reserved long at 544.
#include "common/SEQEnums.h"
#include "protocol/mrfw/RawField.h"

#include <cstdint>

class Slice;

// One flow-encoding record: velocity (cm/s, 16-bit) and encoding direction (SEQ::FlowDir).
class Flow {
public:
  Flow() = default;
  Flow(long velocity_cm_s, long direction)
      : m_velocity(static_cast<int16_t>(velocity_cm_s)), m_direction(static_cast<uint16_t>(direction)) {}
  long velocity() const { return m_velocity; }
  void velocity(long v) { m_velocity = static_cast<int16_t>(v); }
  long direction() const { return m_direction; }
  void direction(long d) { m_direction = static_cast<uint16_t>(d); }

  // Display code (SEQ::FlowDirDisplay) of the encoding direction for a slice: through-plane
  // encoding (slice direction) gives FLOW_DIR_TP_IN; read and phase encoding give the patient axis
  // that the in-plane direction mostly follows (R>L/L>R, A>P/P>A, F>H/H>F by its sign); any other
  // direction gives FLOW_DIR_FREE.
  long dirDisplay(const Slice& slice) const;

  bool operator==(const Flow&) const = default;

private:
  int16_t m_velocity = 0;
  uint16_t m_direction = 0;
};
static_assert(sizeof(Flow) == 4, "flow record is 4 bytes");

#define MRFW_ANGIO_FIELDS(F)                                                                      \
  F(long, int32_t, 64, encodings)                                                                 \
  F(long, int32_t, 68, TONERamp)           /* % */                                                \
  F(long, int32_t, 72, TONEOrientation)                                                           \
  F(long, int32_t, 76, inflowMode)                                                                \
  F(long, int32_t, 80, dynamicReconMode)                                                          \
  F(long, int32_t, 84, temporalInterpolation)                                                     \
  F(long, int32_t, 88, PCFlowMode)         /* phase-contrast flow mode (card "pcangio_mode") */   \
  F(long, int32_t, 544, reserved)

#define MRFW_ANGIO_ARRAYS(A)                                                                      \
  A(long, int16_t, 0, 4, 16, flowVelocity)  /* the velocity of flow(i) */                         \
  A(long, uint16_t, 2, 4, 16, flowDirection) /* the direction of flow(i) */

class MrAngio : public RawBlock<640> {
public:
  MrAngio() { dynamicReconMode(1); }
  MRFW_ANGIO_FIELDS(MRFW_RAW_FIELD)
  MRFW_ANGIO_ARRAYS(MRFW_RAW_ARRAY)
  MRFW_RAW_ARRAY(Flow, Flow, 0, 4, 16, flow)
};
static_assert(sizeof(MrAngio) == 640, "angiography record is 640 bytes");
