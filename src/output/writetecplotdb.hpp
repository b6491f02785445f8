// Tecplot result files of the double-body solution (isFS 2 and 3) on the
// double-body copies and their wakes.
#pragma once

namespace tarvik {

// For every copy k of dbBodies: "Cp_body_DB_" k "_Tarvik.dat" with CpDB,
// vTotalDB, sigma and muDB on its panels and, when nLift >= 1 and the copy
// has a wake row, "Wake_body_DB_" k "_Tarvik.dat" with vTotalDB, muDB and the
// box flags of its wake. At it = nSteps the "_last_" files are created anew;
// otherwise the run's first call creates the regular files anew and later
// calls append a zone. Never called at step 0.
void WRITETECPLOTDB(int it, int nLift);

}  // namespace tarvik
