// Wake influence matrices: the potential induced at the panel centres of a
// surface by a unit doublet on every wake panel in use, the image wakes folded
// onto the real wakes they mirror; wake panels that came into a body's box act
// instead through their cored ring velocity on the onset velocity.
#pragma once

namespace tarvik {

// The wake terms of sys.bodies(iSurf), written whole (and created when
// absent): influWake (nPanels, Nw), the potential at the panel centres of a
// unit doublet on each wake panel of the newest rows, column q for the q-th
// Kutta unknown (the strips of the lifting bodies 1..nBodies, body after
// body); phiWake (nPanels), the potential there of the older rows with their
// doublets mu (wake_potential). With body vortex cores (isBodyCore 1) a wake
// panel flagged in isBox takes no part in either and its VELRING velocity is
// added to vOnset of every target panel. With image bodies (isDB 1) the
// image wakes act with the doublets of the wake panels they mirror (minus
// them for the antisymmetric image problem). Parallel loops; the result does
// not depend on the thread count.
void INFLUMATWAKE(int nBodies,  // number of real bodies
                  int iSurf);   // target surface: a body, or nBodies + 1 for the free surface

// The same for the double-body base flow (isFS 2, 3) into influWakeDB and
// phiWakeDB of body iBody, with the doublets muDB and the copies' wakes
// added; no vortex cores.
void INFLUMATWAKEDB(int nBodies,  // number of real bodies
                    int iBody);   // target body

}  // namespace tarvik
