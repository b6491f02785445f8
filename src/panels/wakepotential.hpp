// Potential induced at the collocation points of a surface by doublet panels
// of known strength: the wake rows shed in earlier steps, whose doublets the
// Kutta condition no longer changes, act on the body through this potential
// alone, so that no wake influence matrix of the whole run is kept.
#pragma once

#include <span>

#include "panels/targettiles.hpp"

namespace tarvik {

// phi[i] = sum over c of mu[c] x dblCoeff of INFLUCOEFF(P_i, panels[c], 0, 1)
// at every target point P_i of targets (i = 0..n-1), phi (n) written whole;
// mu has one strength per panel. The kernel and its far/near split are those
// of the wake influence columns (wake_column), so the result is that of the
// influence matrix times mu, to rounding. Parallel over fixed blocks of
// panels, whose partial potentials are added in block order: the same bits
// on any number of threads. From kPotentialMinSources panels on, the sum
// goes through their cluster tree (clustertree.hpp), within its bound of the
// direct sum, again the same bits on any number of threads. Work: one
// partial potential (n doubles) a block, at most kMaxPanelBlocks blocks, or
// the tree, kept from call to call (a call allocates only when it needs more
// than the one before). The panels must not change during the call; a stop
// signal ends the call with the stop. Not to be called from within a
// parallel region.
void wake_potential(const TargetPoints& targets,        // the points, one coordinate array each
                    std::span<const FarColumn> panels,  // the doublet panels
                    std::span<const double> mu,         // their doublet strengths
                    double* phi);                       // (n) out

// Bound of the blocks of wake_potential: the blocks hold at least
// kMinPanelBlock panels and are as many as that leaves, up to this.
constexpr std::int64_t kMaxPanelBlocks = 256;
constexpr std::int64_t kMinPanelBlock = 128;

}  // namespace tarvik
