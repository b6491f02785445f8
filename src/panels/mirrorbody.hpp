// Mirror images of the bodies about the plane z = zFS: the image bodies of the
// double-body formulation (appended to bodies) and the double-body copies of
// the base flow of the free-surface models 2 and 3 (dbBodies), with the panel
// index map imagePanel that pairs each panel with its mirror.
#pragma once

#include "run/records.hpp"

namespace tarvik {

// Corners 1, 2, 3, 4 of dst become the mirrors (x, y, 2 zFS - z) of corners
// 2, 1, 4, 3 of src: the mirrored panel keeps its normal pointing out of the
// mirrored surface and its first edge on the same side.
void mirror_corners(const Panel& src, Panel& dst, double zFS);

// Whether edge l (1..4) of p lies in the plane of symmetry z = zFS of the
// image problem with the same potential ("Double body ?" 1), as the root of a
// half wing does: both its corners within 1e-6 edge lengths of the plane.
// Across such an edge lies p's own mirror image, with p's own values.
bool on_symmetry_plane(const Panel& p, int l);

// Builds the image of body k (1..nBodies) in sys.bodies(t), t = nBodies + k +
// 1 when a free surface is modelled (isFS 1..5), nBodies + k otherwise: a deep
// copy of the body, less its wake terms (influWake, phiWake and their
// double-body twins, which stay absent on a mirror), whose panel corners are
// mirrored with the strips in reverse order, its trailing-edge arrays rebuilt
// and its box mirrored in z.
// Sets sys.imagePanel(k, p) to the image's index of panel p; sys.imagePanel
// must hold at least nPanels columns.
void MIRRORBODYSYM(int k);

// The same into the double-body copy sys.dbBodies(k).
void MIRRORBODYDB(int k);

// The geometric part of both on an existing image or copy t of body k: its
// panel corners, trailing-edge arrays and box become those of the mirror of
// body k as it stands, and sys.imagePanel(k, .) is set; every other field of
// t (singularities, histories, wake) is kept. For a body that has moved.
void mirror_body_geometry(int k, Body& t);

}  // namespace tarvik
