// Entry of the reverse-communication GMRES(m) solver: default controls, the
// checks of the controls on the first call of a solve (errors and the
// warnings that correct a control in place), the workspace size and layout,
// the header of the convergence history, and the output channels (units) of
// the messages and the history.
#include "solve/gmresrc.hpp"

#include <cstdio>
#include <map>
#include <memory>

#include "run/fortfmt.hpp"
#include "run/state.hpp"
#include "run/textfile.hpp"
#include "solve/gmrescore.hpp"

namespace tarvik {

namespace {

// 1 while a solve is in progress: the checks ran and the iteration has not
// yet answered request code 0.
int firstCallDone = 0;

// Looked up only when a unit receives its first record, so a path assigned after that has no
// effect until gmres_close_units has run.
std::map<int, std::string> unitPaths;
// Holds the open files by unit number. Units 0, 6 and negative ones never get an entry, because
// gmres_write sends them to the standard streams.
std::map<int, std::unique_ptr<TextFile>> unitFiles;

ff::FreeRecord rec(const std::string& text) {
  ff::FreeRecord r;
  r << text;
  return r;
}

ff::FreeRecord rec_num(const std::string& text, std::int64_t v) {
  ff::FreeRecord r;
  r << text << v;
  return r;
}

// Steps 1 to 3: the errors that end the call before anything is corrected.
int check_sizes_and_preconditioning(int n, int nloc, int m, const IArray& ctlInt, int errUnit) {
  // The order of the tests decides which code is reported when several arguments are wrong. Error
  // blocks are written without a test for unit 0, which means stderr here, whereas a warning unit
  // of 0 means silence.
  if (n < 1 || nloc < 1) {
    gmres_write_block(errUnit, " ERROR GMRES : ", {rec("     N < 1 ")});
    return -1;
  }
  if (m < 1) {
    gmres_write_block(errUnit, " ERROR GMRES :", {rec("     M < 1 ")});
    return -2;
  }
  if (ctlInt(4) < 0 || ctlInt(4) > 3) {
    gmres_write_block(errUnit, " ERROR GMRES : ", {rec("     Undefined preconditioner ")});
    return -5;
  }
  return 0;
}

// Steps 4 to 8: controls that are corrected with a warning. Returns the
// workspace size for m with the residual strategy as the caller set it.
std::int64_t correct_controls(int n, int nloc, int m, IArray& ctlInt, int warnUnit) {
  // Corrected before the size is computed, since the classical variants (2 and 3) need m
  // dot-product results at once and the modified ones need one.
  if (ctlInt(5) < 0 || ctlInt(5) > 3) {
    ctlInt(5) = 0;
    if (warnUnit != 0)
      gmres_write_block(warnUnit, " WARNING  GMRES : ",
                        {rec("       Undefined orthogonalisation "), rec("       Default MGS ")});
  }
  // ctlInt(8) is still the caller's value here, so any strategy other than 1, even an undefined
  // one, counts one more basis vector of nloc.
  const std::int64_t size = gmres_work_size(m, nloc, ctlInt(5), ctlInt(8));
  if (warnUnit != 0) {
    ff::FreeRecord first;
    first << "       For M = " << m << " optimal value ";
    gmres_write_block(warnUnit, " WARNING GMRES : ", {first, rec_num("       for LWORK =  ", size)});
  }
  if (ctlInt(6) != 0 && ctlInt(6) != 1) {
    ctlInt(6) = 0;
    if (warnUnit != 0)
      gmres_write_block(warnUnit, " WARNING GMRES : ",
                        {rec("       Undefined intial guess "), rec("       Default x0 = 0 ")});
  }
  // Zero is replaced as well as negative values. The -1 set by GMRESDEFAULTS therefore ends up as
  // a limit of n iterations.
  if (ctlInt(7) < 1) {
    ctlInt(7) = n;
    if (warnUnit != 0)
      gmres_write_block(warnUnit, " WARNING GMRES :",
                        {rec("       Negative max number of iterations"), rec("       Default N ")});
  }
  return size;
}

// Steps 9 and 10: the restart length against the order and the workspace.
// Returns 0, or -3 when no restart length fits; size becomes the length for
// the restart length of step 9.
int fit_restart_length(int n, int nloc, int& m, std::int64_t lwork, int callerResidual, IArray& ctlInt,
                       int errUnit, int warnUnit, std::int64_t& size) {
  // m is the caller's own variable, so the reduced value is also what the caller passes on the
  // following calls.
  if (n < m) {
    m = n;
    if (warnUnit != 0)
      gmres_write_block(warnUnit, " WARNING GMRES : ",
                        {rec("       Parameter M bigger than N"), rec_num("       New value for M ", m)});
    size = gmres_work_size(m, nloc, ctlInt(5), callerResidual);
  }
  if (lwork >= size) return 0;
  // The restart length is shortened only when the local vector is the whole vector; with nloc
  // different from n, a short workspace ends the call.
  if (nloc != n) {
    gmres_write_block(errUnit, " ERROR GMRES : ", {rec("     Not enough space for the problem")});
    return -3;
  }
  // The size grows with m, so the first length that fits on the way down is the largest. With n =
  // nloc = 100, modified Gram-Schmidt, strategy 1 and lwork = 1200, m = 10 needs 1652 and 7 needs
  // 1286, so the search stops at 6, which needs 1168. Below 608 not even m = 1 fits.
  int fit = m;
  while (fit >= 1 && gmres_work_size(fit, nloc, ctlInt(5), ctlInt(8)) > lwork) --fit;
  if (fit < 1) {
    gmres_write_block(
        errUnit, " ERROR GMRES : ",
        {rec("     Not enough space for the problem"), rec("     the space does not permit any m")});
    return -3;
  }
  // size is left at the length for the longer restart, so the caller can still learn how much
  // workspace that would take.
  m = fit;
  if (warnUnit != 0)
    gmres_write_block(warnUnit, " WARNING GMRES : ",
                      {rec("       Workspace too small for M"), rec_num("       New value for M ", m)});
  return 0;
}

void write_history_header(int n, int nloc, int m, const IArray& ctlInt, const DArray& ctlReal, int errUnit,
                          std::int64_t size) {
  const int u = ctlInt(3);
  const auto put = [u](const std::string& s) { gmres_write(u, s); };
  put(ff::X(10) + ff::A("CONVERGENCE HISTORY FOR GMRES", 39));
  put(ff::FreeRecord{}.str());
  put("Errors are displayed in unit: " + ff::I(errUnit, 2));
  if (ctlInt(2) != 0)
    put("Warnings are displayed in unit: " + ff::I(ctlInt(2), 2));
  else
    put("Warnings are not displayed:");
  put("Matrix size: " + ff::I(n, 7));
  put("Local matrix size: " + ff::I(nloc, 7));
  put("Restart: " + ff::I(m, 7));
  // This table and the next are indexed directly by the controls, which must already lie in 0..3;
  // hence the header is written after all the checks.
  static const char* const precond[] = {"No preconditioning", "Left preconditioning", "Right preconditioning",
                                        "Left and right preconditioning"};
  put(precond[ctlInt(4)]);
  static const char* const ortho[] = {"Modified Gram-Schmidt", "Iterative modified Gram-Schmidt",
                                      "Classical Gram-Schmidt", "Iterative classical Gram-Schmidt"};
  put(ortho[ctlInt(5)]);
  put(ctlInt(6) == 0 ? "Default initial guess x_0 = 0" : "User supplied initial guess");
  put(ctlInt(8) == 1 ? "True residual computed at restart" : "Recurrence residual at restart");
  put("Maximum number of iterations: " + ff::I(ctlInt(7), 5));
  put("Tolerance for convergence: " + ff::E(ctlReal(1), 8, 2));
  put("Backward error on the unpreconditioned system Ax = b:");
  // Mirrors the choice made in start_of_solve: only when both factors are zero does the norm of b
  // become the scaling.
  if (ctlReal(2) != 0.0 || ctlReal(3) != 0.0)
    put("    the residual is normalised by         " + ff::E(ctlReal(2), 8, 2) + " * ||x|| + " +
        ff::E(ctlReal(3), 8, 2));
  else
    put("    the residual is normalised by ||b||");
  put("Backward error on the preconditioned system (P1)A(P2)y = (P1)b:");
  if (ctlReal(4) != 0.0 || ctlReal(5) != 0.0)
    put("    the preconditioned residual is normalised by " + ff::E(ctlReal(4), 8, 2) + " * ||(P2)y|| + " +
        ff::E(ctlReal(5), 8, 2));
  else
    put("    the preconditioned residual is normalised by ||(P1)b||");
  put("Optimal size for the local workspace:" + ff::I(size, 7));
  put(ff::FreeRecord{}.str());
  put("Convergence history: b.e. on the preconditioned system");
  // The iteration writes its rows under these headings, with "--" in the last column where the
  // true residual was not formed.
  put(" Iteration   Arnoldi b.e.    True b.e.");
}

// The checks of the first call of a solve, steps 1 to 11. Returns false after
// an error, with info(1) set.
bool check_controls(int n, int nloc, int& m, std::int64_t lwork, IArray& ctlInt, const DArray& ctlReal,
                    LArray& info) {
  // A negative error unit becomes standard output, while 0 is kept and leads to stderr.
  const int errUnit = ctlInt(1) < 0 ? 6 : ctlInt(1);
  const int warnUnit = ctlInt(2);
  int code = check_sizes_and_preconditioning(n, nloc, m, ctlInt, errUnit);
  if (code != 0) {
    info(1) = code;
    return false;
  }
  // Saved before the correction below, so that a size recomputed for a smaller m follows the same
  // strategy as the first one.
  const int callerResidual = ctlInt(8);
  std::int64_t size = correct_controls(n, nloc, m, ctlInt, warnUnit);
  if (ctlInt(8) != 0 && ctlInt(8) != 1) {
    ctlInt(8) = 1;
    if (warnUnit != 0)
      gmres_write_block(warnUnit, " WARNING GMRES :",
                        {rec("       Undefined strategy for the residual"), rec("       at restart"),
                         rec("       Default 1 ")});
  }
  code = fit_restart_length(n, nloc, m, lwork, callerResidual, ctlInt, errUnit, warnUnit, size);
  if (code != 0) {
    info(1) = code;
    return false;
  }
  // Set here once per solve; the iteration itself fills only info(1) and info(2).
  info(3) = size;
  if (ctlInt(3) != 0) write_history_header(n, nloc, m, ctlInt, ctlReal, errUnit, size);
  return true;
}

}  // namespace

std::int64_t gmres_work_size(std::int64_t m, std::int64_t nloc, int ortho, int resStrategy) {
  // Equals the end of the last area in gmres_layout, so the two must change together. For m = 10,
  // nloc = 100, ortho = 0 and strategy 1 it gives 1150 + 501 + 1 = 1652, and the cosines occupy
  // 1643 to 1652. The 64-bit arguments keep the products from overflowing int.
  std::int64_t size = m * (m + nloc + 5) + 5 * nloc + 1;
  if (resStrategy != 1) size += nloc;
  size += (ortho == 2 || ortho == 3) ? m : 1;
  return size;
}

void GMRESDEFAULTS(IArray& ctlInt, DArray& ctlReal) {
  ctlInt.allocate(8);
  ctlReal.allocate(5);
  ctlInt(1) = 6;
  ctlInt(2) = 6;
  ctlInt(3) = 0;
  // Outside the accepted range 0..3 on purpose of the check: a caller that does not choose a
  // preconditioning gets error -5.
  ctlInt(4) = 4;
  ctlInt(5) = 0;
  ctlInt(6) = 0;
  ctlInt(7) = -1;
  ctlInt(8) = 1;
  ctlReal(1) = 1.0e-5;
  // Zero pairs select the norms of b and of P1 b as the scalings of the two backward errors.
  for (int k = 2; k <= 5; ++k) ctlReal(k) = 0.0;
}

void GMRESRC(int n, int nloc, int& m, std::int64_t lwork, DArray& work, LArray& request, IArray& ctlInt,
             DArray& ctlReal, LArray& info, DArray& infoReal) {
  if (!request.allocated()) request.allocate(5);
  if (!info.allocated()) info.allocate(3);
  if (!infoReal.allocated()) infoReal.allocate(2);
  if (firstCallDone == 0) {
    if (!check_controls(n, nloc, m, lwork, ctlInt, ctlReal, info)) {
      // After a failed check only info(1) and request(1) carry results, though some controls and m
      // may already have been corrected. The flag stays 0, so the next call is checked afresh.
      request(1) = 0;
      return;
    }
    // Without this, every resumed call would repeat the checks, the warnings and the history
    // header.
    firstCallDone = 1;
  }
  // The layout is recomputed on each call, so m, nloc, ctlInt(5) and ctlInt(8) must stay unchanged
  // until the solve ends; otherwise the areas would shift away from the data they hold.
  const GmresLayout at = gmres_layout(nloc, m, ctlInt(5), ctlInt(8));
  GMRESCORE(nloc, m, at, work, request, ctlInt, ctlReal, info, infoReal);
  // Only a finished solve clears the flag. A solve abandoned between requests would be resumed by
  // the next call, whatever system that call is meant for.
  if (request(1) == 0) firstCallDone = 0;
}

void gmres_write(int unit, const std::string& record) {
  if (unit == 6 || unit < 0 || unit == 0) {
    std::FILE* fp = unit == 0 ? stderr : stdout;
    std::fwrite(record.data(), 1, record.size(), fp);
    std::fputc('\n', fp);
    std::fflush(fp);
    return;
  }
  // The first record to a unit creates an empty entry, which is then filled with a file that stays
  // open, so later solves go on writing to it.
  auto& file = unitFiles[unit];
  if (!file) {
    const auto named = unitPaths.find(unit);
    const std::string path =
        named != unitPaths.end() ? named->second : paths.workDir + "fort." + std::to_string(unit);
    file = std::make_unique<TextFile>(path, TextFile::Mode::Replace);
  }
  file->line(record);
}

void gmres_write_block(int unit, const std::string& title, const std::vector<ff::FreeRecord>& texts) {
  const std::string empty = ff::FreeRecord{}.str();
  gmres_write(unit, empty);
  gmres_write(unit, rec(title).str());
  for (const auto& t : texts) gmres_write(unit, t.str());
  gmres_write(unit, empty);
}

void gmres_assign_unit(int unit, const std::string& path) { unitPaths[unit] = path; }

// Forgets the paths as well as the files: a unit used again without a new assignment goes to its
// fort.N file in the work directory.
void gmres_close_units() {
  for (auto& [unit, file] : unitFiles)
    if (file) file->close();
  unitFiles.clear();
  unitPaths.clear();
}

}  // namespace tarvik
