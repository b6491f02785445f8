// Shared test helpers: state reset, scratch folders, tolerances, running the
// executable.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "run/state.hpp"

namespace tarvik::test {

// Fixture base: resets the module state before and after each test.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_state(); }
  void TearDown() override { reset_state(); }
};

// |a - b| <= abs_tol + rel_tol |b|.
inline ::testing::AssertionResult Approx(double a, double b, double abs_tol, double rel_tol = 0.0) {
  if (std::fabs(a - b) <= abs_tol + rel_tol * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << a << " vs " << b << " (abs " << abs_tol << ", rel " << rel_tol << ")";
}

// A fresh, empty folder under the build's temporary area, named after the running test.
std::filesystem::path scratch_dir();

// Runs the tarvik executable with args in folder dir; returns the exit status
// and the screen output in out.
int run_tarvik(const std::filesystem::path& dir, const std::string& args, std::string* out = nullptr);

// Starts the tarvik executable on dir/flow.dat, its screen into
// dir/screen.txt, without waiting; returns the process id.
pid_t start_tarvik(const std::filesystem::path& dir);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);

}  // namespace tarvik::test
