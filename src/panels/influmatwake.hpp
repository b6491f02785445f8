// Wake influence matrices: the potential induced at the panel centres of a
// surface by a unit doublet on every wake panel in use, the image wakes folded
// onto the real wakes they mirror; wake panels that came into a body's box act
// instead through their cored ring velocity on the onset velocity.
#pragma once

namespace tarvik {

// Fills influWake of sys.bodies(iSurf) (allocated (nPanels, nWakeMax) by the
// main program; created so when absent). Columns: the wake panels in use of
// the lifting bodies 1..nBodies, body after body, row 1 (the newest) first;
// the columns beyond hold 0. With body vortex cores (isBodyCore 1) a wake
// panel flagged in isBox gets a zero column and its VELRING velocity is added
// to vOnset of every target panel. With image bodies (isDB 1) the image
// wakes' coefficients are added to the columns of the wake panels they mirror
// (subtracted for the antisymmetric image problem). Two parallel loops over
// the target panels; the result does not depend on the thread count.
void INFLUMATWAKE(int nBodies,  // number of real bodies
                  int iSurf);   // target surface: a body, or nBodies + 1 for the free surface

// The same for the double-body base flow (isFS 2, 3) into influWakeDB of body
// iBody, with the copies' wakes added; no vortex cores.
void INFLUMATWAKEDB(int nBodies,  // number of real bodies
                    int iBody);   // target body

}  // namespace tarvik
