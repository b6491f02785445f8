// Source and doublet influence matrices of a surface: the potential induced at
// each of its panel centres by a unit source and a unit doublet on every panel
// of the model, with the mirror images folded onto the panels they mirror.
#pragma once

namespace tarvik {

// Fills influSigma and influMu of sys.bodies(iSurf), shape (nPanels, N): entry
// (i, c) is the potential at the centre of target panel i of a unit source
// (doublet) on column panel c, the columns being the panels of surfaces
// 1..nSurf in order. A panel's own doublet entry is -0.5 (the collocation
// point counts as just inside the surface). With image bodies (isDB 1) each
// image panel's coefficients are added to the column of the panel it mirrors
// (subtracted for the antisymmetric image problem). The matrices are created
// on the first call and rewritten in full on later ones.
//
// With sigma given, the source coefficients are not kept: Body.sourceTerm of
// the target receives their product with the source strengths, sourceTerm(i)
// = sum over c of influSigma(i, c) sigma(c), and influSigma is released.
// This serves a run whose sources never change (no free-surface columns).
void INFLUMAT(int N,                           // number of columns: the panels of surfaces 1..nSurf
              int nSurf,                       // number of surfaces whose panels make the columns
              int iSurf,                       // target surface
              const double* sigma = nullptr);  // (N) source strengths of the columns, or null

// Body.sourceTerm of surface iSurf alone, for new source strengths sigma(1..N),
// from the same kernels (influMu is not touched).
void compute_source_term(int N, int nSurf, int iSurf, const double* sigma);

// The same for the double-body base flow (isFS 2, 3) into influSigmaDB and
// influMuDB of body iSurf, Nb columns over bodies 1..nSurf, with the
// double-body copies folded in: sources added, doublets added (isFS 2) or
// subtracted (isFS 3).
void INFLUMATDOUBLE(int Nb,      // number of columns: the panels of bodies 1..nSurf
                    int nSurf,   // number of bodies
                    int iSurf);  // target body

}  // namespace tarvik
