// Wake allocation: one wake row per time step for every lifting surface, and
// the solution fields of every panel cleared so that the run starts from
// rest with the total velocity equal to the onset velocity.
#include "panels/allocwake.hpp"

#include "run/state.hpp"

namespace tarvik {

namespace {

// Empty wake; room for nSteps rows of nSpan panels when the surface lifts.
void make_wake(Body& b, int nSpan) {
  b.nWakeRows = 0;
  b.nWakePanels = 0;
  if (b.isLifting != 1) return;
  const std::int64_t n = static_cast<std::int64_t>(cfg.nSteps) * nSpan;
  b.wakePanels.allocate(n);
  b.isBox.allocate(n);
}

enum class Surface { Body, FreeSurface, Image, Copy };

// The fields each kind of surface starts from zero; vTotal becomes vOnset.
void clear_panel(Panel& p, Surface kind) {
  p.sigma = p.mu = p.muOld1 = 0.0;
  if (kind != Surface::Image) p.muDB = p.muDBOld1 = 0.0;
  if (kind == Surface::Body || kind == Surface::Copy) p.vPertDB = p.vPertDBOld1 = Vec3{};
  if (kind == Surface::Image) p.vPert = p.vPertOld1 = p.vPertOld2 = Vec3{};
  if (kind == Surface::Body || kind == Surface::Image) {
    p.sigmaBL = p.sigmaPot = p.VBL = p.D2 = p.D3 = p.D4 = 0.0;
    p.tauViscX = p.tauViscY = p.tauViscZ = 0.0;
  }
  if (kind == Surface::FreeSurface) {
    p.muOld2 = p.muDBOld2 = p.muOld3 = 0.0;
    p.etaFS = p.etaOld1 = p.etaOld2 = p.etaOld3 = p.sigmaOld1 = 0.0;
  }
  p.vTotal = p.vOnset;
}

void clear_panels(Body& b, Surface kind) {
  for (int i = 1; i <= b.nPanels; ++i) clear_panel(b.panels(i), kind);
}

}  // namespace

void ALLOCWAKE() {
  const bool hasFS = cfg.isFS >= 1 && cfg.isFS <= 5;
  if (hasFS) sys.bodies(cfg.nBodies + 1).isLifting = 0;
  for (int k = 1; k <= cfg.nBodies; ++k) {
    Body& b = sys.bodies(k);
    clear_panels(b, Surface::Body);
    make_wake(b, b.nSpan);
  }
  if (hasFS) clear_panels(sys.bodies(cfg.nBodies + 1), Surface::FreeSurface);
  if (cfg.isDB == 1) {
    for (int t = state.firstImage; t <= state.lastImage; ++t) {
      Body& b = sys.bodies(t);
      clear_panels(b, Surface::Image);
      make_wake(b, b.nSpan);
    }
  }
  if (cfg.isFS == 2 || cfg.isFS == 3) {
    for (int k = 1; k <= cfg.nBodies; ++k) {
      Body& b = sys.dbBodies(k);
      clear_panels(b, Surface::Copy);
      make_wake(b, sys.bodies(k).nSpan);
    }
  }
}

}  // namespace tarvik
