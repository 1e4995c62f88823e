// Mirroring of a processed frame. The measuring computer names its channels
// by the car's own left and right; when the car's coordinate counts one way
// and the railway coordinate the other, the car's left rail is the track's
// right rail. Mirroring turns the frame into track terms: left and right
// channels change places (value, previous value, repeat count and both
// marks move; each entry keeps its data-type code) and the values whose sign
// depends on the side or heading are turned.
#pragma once

class VRtParameter;

// level, curv and gradient negated; pi added to kurs; the left/right pairs
// swapped (alignment swapped and negated); then MirrorPprBlock.
void MirrorPoint(VRtParameter& point);
// The rail-profile part: wear, pod, nak and inner and outer wear swapped.
void MirrorPprBlock(VRtParameter& point);
