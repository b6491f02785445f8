// The free-surface part of one non-linear iteration of the resolutions of the
// doublet system: the update of the chosen model before the solve, the
// free-surface potential after it, and the residual check of the model.
#pragma once

#include "run/array.hpp"

namespace tarvik {

// Before the solve of iteration iter of step it, from step fsStartStep on and
// with a free surface (isFS 1..5): the model's update of the elevation and
// potential (none for isFS 5), rhs := rhs0 (the right-hand side of the step),
// and, unless isFS is 5, the free-surface doublet term (COMPRHSFS). Returns
// true when rhs was rebuilt.
bool fs_update_before_solve(int it, int iter, int N, int Nb, const DArray& rhs0, DArray& rhs);

// After the solution is stored in the panels: the potential and elevation of
// the folded model (isFS 5). Nothing for the other models.
void fs_update_after_solve();

// The residual check of the model after the solve (isFS 1..4); false, with
// both norms 0, when the model has none (no free surface, isFS 5).
bool fs_residual_check(double& reseta, double& resphi);

}  // namespace tarvik
