// Mirrored wakes: the image of wake panel (row r, strip s) is the mirror of
// the panel of row r in strip nSpan + 1 - s, as the image body's strips are
// the reversed strips of its body.
#include "panels/mirrorwake.hpp"

#include "panels/mirrorbody.hpp"
#include "run/state.hpp"

namespace tarvik {

namespace {

// Copies the wake of body k into t and mirrors its rows in use; sign
// multiplies the carried doublet, taken from mu or muDB by field.
void mirror_wake(int k, Body& t, double Panel::*field, double sign) {
  const Body& src = sys.bodies(k);
  if (!src.wakePanels.allocated()) {
    t.wakePanels.deallocate();
  } else {
    t.wakePanels = src.wakePanels;
  }
  t.nWakeRows = src.nWakeRows;
  t.nWakePanels = src.nWakePanels;
  const int ns = src.nSpan;
  for (int r = 1; r <= src.nWakeRows; ++r)
    for (int s = 1; s <= ns; ++s) {
      const int pt = (r - 1) * ns + s;
      const int ps = (r - 1) * ns + (ns + 1 - s);
      const Panel& from = src.wakePanels(ps);
      Panel& to = t.wakePanels(pt);
      mirror_corners(from, to, cfg.zFS);
      to.*field = sign * (from.*field);
      sys.imageWakePanel(k, ps) = pt;
    }
}

}  // namespace

void MIRRORWAKESYM(int k) {
  const int t = (cfg.isFS >= 1 && cfg.isFS <= 5) ? cfg.nBodies + k + 1 : cfg.nBodies + k;
  mirror_wake(k, sys.bodies(t), &Panel::mu, cfg.isAntiSym == 1 ? -1.0 : 1.0);
}

void MIRRORWAKEDB(int k) { mirror_wake(k, sys.dbBodies(k), &Panel::muDB, cfg.isFS == 3 ? -1.0 : 1.0); }

}  // namespace tarvik
