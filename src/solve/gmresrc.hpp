// Restarted GMRES(m) for a real linear system A x = b, driven by reverse
// communication: the solver never sees A or the preconditioners. Each call
// runs up to the next operation only the caller can do (a product with A, a
// preconditioner, a group of dot products), describes it in `request` and
// returns; the caller performs it in the workspace and calls again until the
// request code is 0. The solver keeps its position in module variables, so
// one solve runs at a time in the process.
//
// Control vector ctlInt(1..8): 1 error unit (negative = 6), 2 warning unit
// (0 = none), 3 history unit (0 = none), 4 preconditioning (0 none, 1 left,
// 2 right, 3 both), 5 orthogonalisation (0 MGS, 1 iterative MGS, 2 CGS,
// 3 iterative CGS), 6 initial guess (0 zero, 1 the caller's x), 7 iteration
// limit over all restarts, 8 residual at restart (1 true, 0 recurrence).
// ctlReal(1..5): 1 tolerance on the backward error, 2-3 alphaA, alphab of the
// unpreconditioned backward error |b - Ax| / (alphaA |x| + alphab), 4-5 the
// same for the preconditioned one (both zero: alphab = |b| or |P1 b|).
// request(1..5): code (0 done, 1 A, 2 P1, 3 P2, 4 dot products), operand
// position, second operand position (dot products), result position, count.
// info(1..3): status (0 converged, -1 n < 1, -2 m < 1, -3 workspace too
// small, -4 no convergence, -5 undefined preconditioning), iterations, the
// workspace length needed. infoReal(1..2): preconditioned and
// unpreconditioned backward errors at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/array.hpp"
#include "run/fortfmt.hpp"

namespace tarvik {

using LArray = Array<std::int64_t>;

// Fills ctlInt (8 entries) and ctlReal (5 entries) with the defaults. The
// default preconditioning code 4 is refused by GMRESRC: a caller must choose.
void GMRESDEFAULTS(IArray& ctlInt,    // out: allocated with 8 entries
                   DArray& ctlReal);  // out: allocated with 5 entries

// One call of the reverse-communication protocol. On the first call of a
// solve the controls are checked (errors return at once with request(1) = 0,
// warnings correct ctlInt or m in place) and the history header is written.
// Work positions in `request` are 1-based positions in `work`.
void GMRESRC(int n,               // order of the system
             int nloc,            // local vector length (n when the whole vector is held)
             int& m,              // restart length; may be lowered
             std::int64_t lwork,  // length of work
             DArray& work,        // workspace: x, b, r, w, V, H, d, y, xc, s, c
             LArray& request,     // out: (5) the operation asked of the caller
             IArray& ctlInt,      // (8) integer controls; may be corrected
             DArray& ctlReal,     // (5) real controls
             LArray& info,        // out: (3) status, iterations, workspace needed
             DArray& infoReal);   // out: (2) backward errors

// Workspace length for restart length m (orthogonalisation code ortho,
// restart-residual code resStrategy as given).
std::int64_t gmres_work_size(std::int64_t m, std::int64_t nloc, int ortho, int resStrategy);

// Output channels of the solver's messages and history, numbered as units:
// 6 is the screen; any other number is the file "fort.<unit>" in the working
// folder (or the path assigned to it), created anew at its first record and
// kept open until the process ends or the units are closed. The working
// folder is the run's own, so two runs started from one current folder never
// write one file.
void gmres_write(int unit, const std::string& record);
// A message block: an empty record, the title, the text records, an empty record.
void gmres_write_block(int unit, const std::string& title, const std::vector<ff::FreeRecord>& texts);
// Assigns a file path to a unit before its first record.
void gmres_assign_unit(int unit, const std::string& path);
// Closes every open unit file and forgets the assignments.
void gmres_close_units();

}  // namespace tarvik
