// Velocity induced at a point by every panel of every surface and by every
// wake panel shed so far (the free stream excluded), for the principal flow
// and for the double-body base flow, and two older forms of the same sum.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Induced velocity at P from the panels of all surfaces (source sigma, doublet
// mu), the wakes of the real lifting bodies (a point doublet at 7 radius and
// beyond, else a ring with the wake core cfg.wakeCoreModel / wakeCoreRadius)
// and, with image bodies, their wakes as bare rings. sw1 and sw2 are not used.
// Reads the records only: safe to call from the threads of a parallel loop.
void COMPINDVEL3(double x, double y, double z,  // point P
                 int sw1, int sw2,              // unused (callers pass 1, 1)
                 Vec3& vel);                    // induced velocity, overwritten

// Double-body velocity at P: the panels of bodies 1..nBodies and of their
// copies with muDB, and the wakes of the lifting ones and of their copies as
// bare rings of strength muDB.
void COMPINDVELDB(double x, double y, double z,  // point P
                  Vec3& vel);                    // induced velocity, overwritten

// Older form of COMPINDVEL3: every real wake panel as a bare ring. Not used by the solver.
void COMPINDVEL2(double x, double y, double z, int sw1, int sw2, Vec3& vel);

// Flow velocity at P for a plane of probe points: the induced velocity of the
// panels and of the real wakes as rings with the body core (cfg.coreModel,
// coreRadius), plus vInf, less a Gaussian viscous-wake deficit about the
// nearest wake panel. sw is not used. Not used by the solver.
void PLANEVELOCITIES(double x, double y, double z, int sw, Vec3& vel);

}  // namespace tarvik
