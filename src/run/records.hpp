// The Body and Panel records: one Body per panelled surface (a body from its
// mesh, the free-surface grid, an image body, a double-body copy, the
// double-body output grid) and one Panel per flat quadrilateral of a body, a
// wake or a free-surface grid. Every field starts at zero; copies are deep.
#pragma once

#include <string>

#include "run/array.hpp"
#include "run/vecmath.hpp"

namespace tarvik {

// One flat quadrilateral panel. Edge k joins corner k to corner (k mod 4) + 1.
// The per-corner and per-edge fields are stored as one Vec3 per corner or
// edge; the accessors take 1-based corner and edge numbers, so the (3,4)
// corner layout and the (4,3) edge layouts cannot be transposed by mistake.
struct Panel {
  Vec3 corners[4];    // corners 1..4, m
  double area = 0;    // m2
  double warp = 0;    // largest corner height above the mean plane / longer diagonal
  double radius = 0;  // largest centre-to-corner distance, m
  double secondMoment[6] = {0, 0, 0, 0, 0, 0};  // integral of r r over the panel about its centre,
                                                // r in the mean plane: xx, yy, zz, xy, xz, yz, m4
  Vec3 normal;                                  // unit normal (c3 - c1) x (c4 - c2), normalised
  Vec3 centre;                                  // centroid, the collocation point
  int neighbours[4] = {0, 0, 0, 0};             // panel across edge k; 0 free, -1 degenerate, -2 sharp
                                                // (stencil entries: gradient method 1 rewrites -1 and -2)
  int meshNeighbours[4] = {0, 0, 0, 0};         // panel across edge k as the neighbour search found it,
                                                // never rewritten
  Vec3 edge[4];                                 // edge vectors
  Vec3 edgeMid[4];                              // edge midpoints
  Vec3 edgeMidRel[4];                           // edge midpoints minus centre
  Vec3 gradCoef;       // weight of the panel's own value in its surface gradient (x, y, z)
  Vec3 gradCoefNb[4];  // weights of neighbours 1..4 (x, y, z each)
  double sigma = 0;    // source strength (free surface: normal derivative of the potential)
  double mu = 0;       // doublet strength (free surface: the potential)
  double muDB = 0;     // doublet strength of the double-body problem
  double muOld1 = 0;
  double muDBOld1 = 0;
  double muOld2 = 0;
  double muDBOld2 = 0;
  double muOld3 = 0;
  double perimeter = 0;
  double sigmaBL = 0;   // transpiration velocity from the boundary layer
  double sigmaPot = 0;  // minus the normal component of vOnset (signs reversed on antisymmetric images)
  Vec3 vOnset;
  Vec3 vTotal;
  Vec3 vPert;
  Vec3 vPertOld1;
  Vec3 vPertOld2;
  Vec3 vTotalDB;
  Vec3 vPertDB;
  Vec3 vPertDBOld1;
  double pres = 0;
  double Cp = 0;
  double presDynDB = 0;
  double CpDB = 0;
  double presDyn = 0;
  double etaFS = 0;
  double CFL = 0;
  double etaOld1 = 0;
  double etaOld2 = 0;
  double etaOld3 = 0;
  double sigmaOld1 = 0;
  Vec3 gradEta;
  double VBL = 0;
  double D2 = 0;
  double D3 = 0;
  double D4 = 0;
  double tauViscX = 0;
  double tauViscY = 0;
  double tauViscZ = 0;

  Vec3& corner(int c) { return corners[c - 1]; }
  const Vec3& corner(int c) const { return corners[c - 1]; }
  Vec3& edgeVec(int k) { return edge[k - 1]; }
  const Vec3& edgeVec(int k) const { return edge[k - 1]; }
  Vec3& edgeMidPt(int k) { return edgeMid[k - 1]; }
  const Vec3& edgeMidPt(int k) const { return edgeMid[k - 1]; }
  Vec3& edgeMidRelVec(int k) { return edgeMidRel[k - 1]; }
  const Vec3& edgeMidRelVec(int k) const { return edgeMidRel[k - 1]; }
  int& neighbour(int k) { return neighbours[k - 1]; }
  int neighbour(int k) const { return neighbours[k - 1]; }
  int meshNeighbour(int k) const { return meshNeighbours[k - 1]; }
  Vec3& gradNb(int k) { return gradCoefNb[k - 1]; }
  const Vec3& gradNb(int k) const { return gradCoefNb[k - 1]; }
};

// One panelled surface with its wake, influence matrices, Kutta rows and
// force and moment histories. Arrays are absent until created.
struct Body {
  std::string meshFile;  // mesh file name relative to workDir; empty when none was given
  int nChord = 0;        // panels per chordwise strip
  int nSpan = 0;         // chordwise strips (= trailing-edge stations = wake panels per row)
  int nPanels = 0;
  int nNodes = 0;
  int nWakeRows = 0;
  int nWakePanels = 0;
  int nx = 0;         // free-surface grids: panels along x
  int ny = 0;         // free-surface grids: panels along y
  int isLifting = 0;  // 1: sheds a wake and carries Kutta unknowns
  Array<Panel> panels;
  Vec3 translation;                    // m
  Vec3 rotation;                       // degrees about x, y, z
  Vec3 rotationCenter;                 // m
  IArray teFirst;                      // (nSpan) first panel of strip j
  IArray teLast;                       // (nSpan) last panel of strip j
  Array<Vec3> teMid;                   // (nSpan) trailing-edge point of strip j
  DArray sTE;                          // (nSpan+1) normalised trailing-edge arc length at strip boundaries
  DArray sTEMid;                       // (nSpan) normalised arc length of teMid
  DArray influSigma;                   // (nPanels, N); released when the run's sources never change
  DArray sourceTerm;                   // (nPanels) influSigma x the body sources, kept in place of influSigma
  DArray influSigmaDB;                 // (nPanels, Nb)
  DArray influMu;                      // (nPanels, N)
  DArray influWake;                    // (nPanels, Nw) the newest wake rows, a column per Kutta unknown
  DArray phiWake;                      // (nPanels) potential of the older wake rows with their mu
  DArray influMuDB;                    // (nPanels, Nb)
  DArray influWakeDB;                  // (nPanels, Nw) the same for the double-body problem
  DArray phiWakeDB;                    // (nPanels) the same with muDB
  DArray influMuInv;                   // (nPanels, nPanels)
  double box[6] = {0, 0, 0, 0, 0, 0};  // xmin, ymin, zmin, xmax, ymax, zmax, widened by 6 coreRadius
  double lengthRef = 0;                // length along the free stream, m
  Array<Panel> wakePanels;             // (nSteps*nSpan) row r strip j at (r-1)*nSpan + j, row 1 newest
  IArray isBox;                        // (nSteps*nSpan)
  DArray kuttaMat;                     // (nSpan, nPanels)
  DArray kuttaRHS;                     // (nSpan)
  DArray kuttaRHSDB;                   // (nSpan)
  DArray F;                            // (nSteps, 3) total force, N
  DArray FDB;
  DArray FPres;
  DArray FVisc;
  DArray F2D;
  DArray M;  // (nSteps, 3) total moment about refPoint, N m
  DArray MPres;
  DArray MVisc;
  int iStag = 0;
};

}  // namespace tarvik
