// Surface-gradient weights of a panel set and the surface gradients of the
// doublet strength, of the double-body doublet strength and of the previous
// free-surface elevation built from them.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Weights of the surface gradient on panels 1..nPanels of body, by
// cfg.gradMethod: 0 Stokes (Green-Gauss contour sum over the four edges), 1
// parabolic (three-point derivatives across edges 1-3 and 4-2 combined through
// the dual basis). Every gradCoef and gradCoefNb is first set to zero; method
// 1 rewrites a neighbour entry -1 or -2 with the second panel along the mesh
// line where it builds a one-sided stencil. A stencil that would need a panel
// that does not exist gives no contribution (method 1: that direction;
// method 0: the edge takes the panel's own value), and a panel of zero area
// keeps zero weights. iBody plays no part.
void COMPGRADCOEFF(int iBody,    // index of the surface (unused)
                   Body& body);  // surface whose panels get their weights

// COMPGRADCOEFF again on a surface that moved after its first weights: the
// stencil entries start again from the neighbour search's result
// (meshNeighbours), so that no second neighbour written by the first call is
// taken for a panel across an edge, and the weights are those that a first
// call on the moved panels gives.
void recompute_gradient_coefficients(int iBody, Body& body);

// grad = gradCoef mu(panel) + sum over neighbours(k) > 0 of gradCoefNb(k) mu(neighbour k),
// the neighbours' values taken from surface.panels: pass the surface the
// panel belongs to (a double-body copy, not its body, for a copy's panel).
void COMPGRADMU(const Body& surface, const Panel& panel, Vec3& grad);
void COMPGRADMUDB(const Body& surface, const Panel& panel, Vec3& grad);  // the same on muDB
// Minus the surface gradient of etaOld1, also stored in panel.gradEta.
void COMPGRADETA(const Body& surface, Panel& panel, Vec3& grad);

// The same with the surface sys.bodies(iBody).
void COMPGRADMU(int iBody, const Panel& panel, Vec3& grad);
void COMPGRADMUDB(int iBody, const Panel& panel, Vec3& grad);
void COMPGRADETA(int iBody, Panel& panel, Vec3& grad);

}  // namespace tarvik
