// Right-hand sides of the doublet system and of the double-body problem.
#pragma once

#include <cstdint>

#include "run/array.hpp"

namespace tarvik {

// rhs (N) := - (body-source influence) x sigma - the potential of the older
// wake rows with their doublets (Body.phiWake of INFLUMATWAKE), plus for isFS 5 outside steady runs the
// free-surface time history (2/dt) fs5Mat fsDx muOld1 - fs5Mat muOld2 / dt^2. wakeRowInflu (N, Nw) :=
// influence of the newest wake row of every lifting body at every collocation point, column q for the q-th
// Kutta unknown (the surfaces' Body.influWake stacked). Rows: the body panels, then the free-surface panels
// when isFS is 1..5. nWakeTot, the number of wake panels in use over the lifting bodies, is not needed: the
// wake's terms come summed from INFLUMATWAKE.
void COMPRHS(int N,                  // rows and unknowns of the principal system
             int Nb,                 // body panels (source columns)
             std::int64_t nWakeTot,  // wake panels in use
             DArray& rhs,            // (N) out
             DArray& wakeRowInflu,   // (N, Nw) out
             int Nw);                // Kutta unknowns

// The same for the double-body problem: body rows only, Body.influSigmaDB,
// Body.influWakeDB and Body.phiWakeDB (the wake doublets Panel.muDB); no
// free-surface term.
void COMPRHSDB(int nRows,               // body panels (rows)
               int Nb,                  // body panels (source columns)
               std::int64_t nWakeTot,   // wake panels in use
               DArray& dbRHS,           // (Nb) out
               DArray& dbWakeRowInflu,  // (Nb, Nw) out
               int Nw);                 // Kutta unknowns

}  // namespace tarvik
