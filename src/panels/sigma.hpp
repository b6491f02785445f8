// Onset velocity of every panel and the source strengths that cancel its
// normal component, with the boundary layer's transpiration velocity added.
#pragma once

namespace tarvik {

// vOnset = the current vInf on every panel of all surfaces (bodies, the free
// surface with isFS 1 to 5, the image bodies with isDB 1) and, with isFS 2 or
// 3, on every panel of the double-body copies.
void RESETONSETVEL();

// Source strengths of the panels of sys.bodies(b) (a body or an image body):
// sigmaPot = -(vOnset . normal) and sigma = sigmaPot + sigmaBL, both signs
// reversed on an image body of the antisymmetric image problem. For a real
// body with isFS 2 or 3 also its double-body copy: isFS 2 sigmaPot =
// -(vOnset . normal), sigma = sigmaPot - sigmaBL; isFS 3 sigmaPot =
// +(vOnset . normal), sigma = sigmaPot + sigmaBL.
void COMPSIGMA(int b);  // index in sys.bodies

}  // namespace tarvik
