// Velocity file of one body for the external boundary-layer solver, and the
// stagnation split of its chordwise strips.
#pragma once

namespace tarvik {

// Writes blDir/Vyrn/velVyrn_<body>.dat: every chordwise strip of body i is a
// station of nChord-1 points (the strip's stagnation panel left out) with the
// total surface velocity at each. Sets bodies(i).iStag (the split index common
// to all strips: the rounded mean of the strips' stagnation panels), and fills
// blStagStrip, blArcLen and blArcAligned of blState (allocated by the caller
// with nSpan x nChord): each strip is stretched along its arc length so that
// its own stagnation panel falls on aligned point iStag. The stagnation panel
// of a strip is the panel of least chordwise speed (component of vTotal along
// the edge-1-to-edge-3 direction) whose centre lies between a quarter and
// three quarters of the strip's arc length. Stops the run with a message when
// a strip has too few panels on a side of its stagnation point.
void WRITEBLVEL(int i);

// The same with the stagnation panel of least total speed |vTotal|. Not called
// by the time loop; kept beside WRITEBLVEL as its alternative.
void WRITEBLVEL2(int i);

}  // namespace tarvik
