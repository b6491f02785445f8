// Wakes of the image bodies and double-body copies: after each convection
// they are rebuilt as the mirrors about z = zFS of the real bodies' wakes,
// with the wake-panel index map imageWakePanel.
#pragma once

namespace tarvik {

// Wake of the image of body k (sys.bodies(nBodies + k), or nBodies + k + 1
// with a free surface) from the wake of body k: a copy of every wake record,
// the rows in use mirrored with the strips reversed (corners 2, 1, 4, 3) and
// mu kept, or negated when isAntiSym = 1. Sets sys.imageWakePanel(k, p) to
// the mirror's index of wake panel p. A body without a wake array releases
// the image's. Box flags are not touched.
void MIRRORWAKESYM(int k);

// The same into the double-body copy sys.dbBodies(k), carrying muDB: kept
// for isFS 2 (symmetric base flow), negated for isFS 3 (antisymmetric).
void MIRRORWAKEDB(int k);

}  // namespace tarvik
