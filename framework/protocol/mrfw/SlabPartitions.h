#pragma once
// Partitions of a 3D slab, kept consistent as the host's card keeps them: the slab of images per
// slab images is encoded over its thickness x (1 + slice oversampling) (the partition-encoding
// step, fGSLGet3DDeltaMoment), so that images per slab x (1 + slice oversampling) partitions lie
// one image thickness apart; a slice resolution below 1 measures that share of them. The images
// per slab, slice oversampling and slice resolution are what the operator sets; the partitions
// follow (the card's links of the three, the default protocol, protocol files).
class MrProt;

namespace mrfw {

// images per slab x (1 + slice oversampling) x slice resolution, rounded to the nearest whole
// number and an odd one up to the next even one (the partitions' increment); 0 when the inputs
// give none (images per slab below 1, oversampling below 0, resolution not positive, a value not
// finite or a count beyond the protocol's 32-bit field).
long partitionsForSlab(long imagesPerSlab, double sliceOversampling, double sliceResolution);

// Sets the partitions of a 3D protocol from its images per slab, slice oversampling and slice
// resolution; false (nothing changed) for a protocol that is not 3D or values that give none.
bool fitPartitionsToSlab(MrProt& rProt);

} // namespace mrfw
