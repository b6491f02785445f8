// Robustness run of the tarvik executable on mutated cases: small flow files
// and body meshes (and the example case) are damaged by byte flips,
// truncations, counts that disagree with the data, huge, negative, zero,
// non-finite and non-numeric values, long lines and binary data, and each
// damaged case is run with a time limit. A case fails when the run crashes,
// reports a sanitizer error, hangs, exits other than 0 or 10, leaves a
// status.dat that disagrees with its exit, or ends normally with a
// non-finite number in a result file. A case still running at the time limit
// gets SIGTERM and must then end at once as an error stop with its message.
//
//   tarvik_fuzz TARVIK SCRATCH [cases=N] [seconds=S] [timeout=T] [seed=K] [jobs=J] [source=DIR]
//
// The mutations follow a fixed seed, so a given count of cases is the same
// run on every machine; the run ends at N cases or S seconds, whichever comes
// first; J cases run at a time. Everything is written under SCRATCH, which is cleared first; the
// folder of a failing case is kept there. Exit status 1 on any failure.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/meshlib.hpp"

namespace fs = std::filesystem;

namespace {

// splitmix64: the same sequence on every platform and library.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

std::string read_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

std::string box(const std::string& key, const std::string& values) {
  const std::string rule(32, '+');
  return rule + "\n++ " + key + " ++\n" + rule + "\n" + values + "\n\n";
}

// A case: the flow file and its mesh files by name.
struct Case {
  std::string name;
  std::string flow;
  std::vector<std::pair<std::string, std::string>> meshes;
};

std::string mesh_text(const tarvik::BodyMesh& m, const fs::path& scratch) {
  const fs::path p = scratch / "seed_mesh.dat";
  tarvik::write_mesh_file(p, m);
  std::string t = read_text(p);
  fs::remove(p);
  return t;
}

std::string common(int steps, const std::string& stream) {
  return box("Free stream velocities", stream) + box("Fluid density", "1025.") +
         box("Number of time steps", std::to_string(steps)) + box("Time step value", "0.05") +
         box("No. cores ", "1");
}

std::vector<Case> seed_cases(const fs::path& scratch, const fs::path& source) {
  const std::string wing = mesh_text(tarvik::naca_wing_mesh("0012", 4.0, 1.0, 3, 6), scratch);
  const std::string sphere = mesh_text(tarvik::sphere_mesh(1.0, 4, 6), scratch);
  const std::string plate = mesh_text(tarvik::flat_plate_mesh(2.0, 1.0, 2, 4), scratch);
  const std::string wingBody = box("No. bodies", "1") + box("Body 1: Mesh", "wing.dat") +
                               box("Body 1: Mesh: Rotations", "0. 5. 0.") +
                               box("Body 1: Mesh: Center of rotations", "0.25 0. 0.");
  std::vector<Case> cases = {
      {"wing", box("Name", "wing") + wingBody + common(3, "10. 0. 0."), {{"wing.dat", wing}}},
      {"wing_paraview",
       box("Name", "wingpv") + wingBody + common(2, "10. 0. 0.") + box("Results format", "1") +
           box("Probes interval", "1"),
       {{"wing.dat", wing}}},
      {"wing_gmres", box("Name", "wingg") + wingBody + common(2, "10. 0. 0.") + box("Linear solver", "1"),
       {{"wing.dat", wing}}},
      {"sphere",
       box("Name", "sphere") + box("No. bodies", "1") + box("Body 1: Mesh", "sphere.dat") +
           box("Body 1: Lifting", "0") + common(2, "1. 0. 0."),
       {{"sphere.dat", sphere}}},
      {"wing_free_surface",
       box("Name", "wingfs") + wingBody + common(2, "5. 0. 0.") + box("Free Surface ?", "1") +
           box("Free Surface: initial position", "1.0") + box("Free Surface: no. panels", "6 4") +
           box("Free Surface: boundaries", "-2. 4. -3. 3."),
       {{"wing.dat", wing}}},
      {"two_bodies_double_body",
       box("Name", "twodb") + box("No. bodies", "2") + box("Body 1: Mesh", "wing.dat") +
           box("Body 2: Mesh", "plate.dat") + box("Body 2: Mesh: Translations", "0. 0. -2.") +
           box("Double body ?", "1") + box("Free Surface: initial position", "2.0") + common(2, "10. 0. 1."),
       {{"wing.dat", wing}, {"plate.dat", plate}}},
  };
  // The example case, cut to two steps.
  const fs::path ex = source / "examples" / "wing";
  if (fs::exists(ex / "flow.dat")) {
    std::string flow = read_text(ex / "flow.dat");
    const std::string key = "++ Number of time steps ++";
    const auto k = flow.find(key);
    if (k != std::string::npos) {
      const auto v = flow.find('\n', flow.find('\n', k) + 1) + 1;
      flow.replace(v, flow.find('\n', v) - v, "2");
    }
    cases.push_back({"example_wing", flow, {{"wing_naca0012.dat", read_text(ex / "wing_naca0012.dat")}}});
  }
  return cases;
}

// Spans of numeric-looking tokens in a text.
std::vector<std::pair<std::size_t, std::size_t>> number_spans(const std::string& t) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'; };
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] >= '0' && t[i] <= '9' && (i == 0 || !numeric(t[i - 1]))) {
      std::size_t b = i > 0 && (t[i - 1] == '-') ? i - 1 : i, e = i;
      while (e < t.size() && numeric(t[e])) ++e;
      spans.push_back({b, e - b});
      i = e;
    } else {
      ++i;
    }
  }
  return spans;
}

const char* const kValues[] = {
    "1e400",  "-1e400", "1e200",      "1e-400",      "0",          "-0",    "-1",   "2147483647",
    "2147483648", "-2147483648", "99999999999999", "65536", "100000", "1000000", "1000", "NaN",
    "Inf",    "abc",    "1.5",        "",            "1e",         "--1",   "1d300", "3*",
    "/",      "1,2",    "1e150",      "-1e150",      "4294967296", "7",     "2",    "3"};

// One mutation of text; what it did is appended to log.
void mutate(std::string& t, Rng& rng, bool isMesh, std::string& log) {
  const std::size_t kind = rng.below(9);
  const std::size_t pos = rng.below(t.size() + 1);
  switch (kind) {
    case 0:  // byte flip
      if (!t.empty()) {
        const std::size_t p = rng.below(t.size());
        t[p] = static_cast<char>(t[p] ^ (1 << rng.below(8)));
        log += " flip@" + std::to_string(p);
      }
      break;
    case 1:  // truncation
      t.resize(pos);
      log += " cut@" + std::to_string(pos);
      break;
    case 2:
    case 3:
    case 4: {  // a number replaced by a special value
      const auto spans = number_spans(t);
      if (spans.empty()) break;
      // the mesh header (counts) draws more often than its share
      const bool header = isMesh && kind == 4;
      const auto& s = header ? spans[rng.below(std::min<std::size_t>(3, spans.size()))] : spans[rng.below(spans.size())];
      const char* v = kValues[rng.below(sizeof kValues / sizeof kValues[0])];
      log += " value@" + std::to_string(s.first) + "='" + v + "'";
      t.replace(s.first, s.second, v);
      break;
    }
    case 5: {  // binary data
      std::string junk;
      const std::size_t n = 1 + rng.below(64);
      for (std::size_t i = 0; i < n; ++i) junk.push_back(static_cast<char>(rng.below(256)));
      t.insert(pos, junk);
      log += " binary@" + std::to_string(pos);
      break;
    }
    case 6: {  // a long line
      t.insert(pos, std::string(2000 + rng.below(6000), rng.below(2) ? 'x' : '7'));
      log += " long@" + std::to_string(pos);
      break;
    }
    case 7: {  // a line repeated or removed
      const std::size_t b = t.rfind('\n', pos == 0 ? 0 : pos - 1);
      const std::size_t start = b == std::string::npos ? 0 : b + 1;
      const std::size_t end = t.find('\n', start);
      const std::size_t len = (end == std::string::npos ? t.size() : end + 1) - start;
      if (rng.below(2)) {
        t.insert(start, t.substr(start, len));
        log += " dupline@" + std::to_string(start);
      } else {
        t.erase(start, len);
        log += " dropline@" + std::to_string(start);
      }
      break;
    }
    default: {  // the whole file: empty, or a blank
      t = rng.below(2) ? "" : " \n";
      log += " emptied";
      break;
    }
  }
}

struct Outcome {
  bool ok = true;
  std::string why;
};

bool has_non_finite_token(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == ',' ||
                               text[i] == '"' || text[i] == '<' || text[i] == '>'))
      ++i;
    std::size_t e = i;
    while (e < text.size() && !(text[e] == ' ' || text[e] == '\n' || text[e] == '\t' || text[e] == ',' ||
                                text[e] == '"' || text[e] == '<' || text[e] == '>'))
      ++e;
    std::string tok = text.substr(i, e - i);
    if (!tok.empty() && (tok[0] == '-' || tok[0] == '+')) tok.erase(0, 1);
    for (char& c : tok) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tok == "nan" || tok == "inf" || tok == "infinity") return true;
    i = e;
  }
  return false;
}

// Starts the executable on the case in dir, its screen into screen.txt.
pid_t spawn_case(const std::string& exe, const fs::path& dir) {
  const std::string flowArg = "flow=" + (dir / "flow.dat").string();
  const std::string outPath = (dir / "screen.txt").string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) _exit(127);
  dup2(fd, 1);
  dup2(fd, 2);
  close(fd);
  const int devnull = open("/dev/null", O_RDONLY);
  if (devnull >= 0) dup2(devnull, 0);
  setenv("OMP_WAIT_POLICY", "passive", 1);
  // The module arrays live to the process end: the leak check at exit finds
  // nothing of the faults looked for here and doubles the time of a case.
  setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(flowArg.c_str()), nullptr};
  execv(exe.c_str(), argv);
  _exit(127);
}

// The verdict on a finished case: its wait status st, or a hang.
Outcome judge_case(const fs::path& dir, int st, bool hung, double timeout, const std::vector<std::string>& inputs) {
  const std::string screen = read_text(dir / "screen.txt");
  if (hung) return {false, "no end after " + std::to_string(static_cast<int>(timeout)) + " s"};
  if (WIFSIGNALED(st)) return {false, "killed by signal " + std::to_string(WTERMSIG(st))};
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
    if (screen.find(report) != std::string::npos) return {false, std::string("sanitizer report (") + report + ")"};
  const int code = WEXITSTATUS(st);
  if (code != 0 && code != 10) return {false, "exit status " + std::to_string(code)};
  const std::string status = read_text(dir / "status.dat");
  const std::string expected = code == 0 ? " 0\n" : "10\n";
  if (status != expected) return {false, "exit " + std::to_string(code) + " with status.dat '" + status + "'"};
  if (code == 0) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      const std::string name = it->path().filename().string();
      bool input = name == "screen.txt" || name == "status.dat" || it->path().extension() == ".log";
      for (const std::string& in : inputs) input = input || name == in;
      if (!input && has_non_finite_token(read_text(it->path())))
        return {false, "normal end with a non-finite number in " + name};
    }
  }
  return {true, code == 0 ? "0" : "10"};
}

// A case that runs.
struct Running {
  pid_t pid;
  long n;
  fs::path dir;
  std::string log;
  std::vector<std::string> inputs;
  std::chrono::steady_clock::time_point start;
  bool termSent = false;
};

// Seconds that a case has to end after SIGTERM.
constexpr double kGrace = 5.0;

double arg_value(int argc, char** argv, const std::string& key, double def) {
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(key + "=", 0) == 0) return std::atof(a.c_str() + key.size() + 1);
  }
  return def;
}

std::string arg_text(int argc, char** argv, const std::string& key, const std::string& def) {
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(key + "=", 0) == 0) return a.substr(key.size() + 1);
  }
  return def;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: tarvik_fuzz TARVIK SCRATCH [cases=N] [seconds=S] [timeout=T] [seed=K] [jobs=J] [source=DIR]\n");
    return 2;
  }
  const std::string exe = fs::absolute(argv[1]).string();
  const fs::path scratch = fs::absolute(argv[2]);
  const long maxCases = static_cast<long>(arg_value(argc, argv, "cases", 3000));
  const double seconds = arg_value(argc, argv, "seconds", 60);
  const double timeout = arg_value(argc, argv, "timeout", 10);
  Rng rng{static_cast<std::uint64_t>(arg_value(argc, argv, "seed", 20261216))};
  const fs::path source = arg_text(argc, argv, "source", TARVIK_SOURCE_DIR);

  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::vector<Case> seeds = seed_cases(scratch, source);
  const int jobs = std::max(1, static_cast<int>(arg_value(argc, argv, "jobs", 2)));
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  long ran = 0, failures = 0, normal = 0, n = 0, longRuns = 0;
  std::vector<Running> running;
  while (true) {
    // Start cases up to the job count while count and time allow.
    while (static_cast<int>(running.size()) < jobs && n < maxCases && elapsed(start) < seconds) {
      ++n;
      const Case& seed = seeds[rng.below(seeds.size())];
      Case c = seed;
      std::string log = seed.name + ":";
      const std::size_t count = 1 + rng.below(3);
      for (std::size_t m = 0; m < count; ++m) {
        // the flow file draws half the mutations, the meshes share the rest
        const std::size_t target = rng.below(2 * c.meshes.size());
        if (target < c.meshes.size()) {
          log += " flow";
          mutate(c.flow, rng, false, log);
        } else {
          auto& mesh = c.meshes[target - c.meshes.size()];
          log += " " + mesh.first;
          mutate(mesh.second, rng, true, log);
        }
      }
      Running r{0, n, scratch / ("case_" + std::to_string(n)), log, {"flow.dat"}, std::chrono::steady_clock::now()};
      fs::create_directories(r.dir);
      write_text(r.dir / "flow.dat", c.flow);
      for (const auto& [name, text] : c.meshes) {
        write_text(r.dir / name, text);
        r.inputs.push_back(name);
      }
      r.pid = spawn_case(exe, r.dir);
      if (r.pid < 0) {
        std::printf("FAIL case %ld: cannot start the executable\n", n);
        return 1;
      }
      running.push_back(std::move(r));
    }
    if (running.empty()) break;
    // Collect the cases that ended or ran past the limit.
    for (std::size_t i = 0; i < running.size();) {
      Running& r = running[i];
      int st = 0;
      bool hung = false;
      if (waitpid(r.pid, &st, WNOHANG) == 0) {
        // A case that runs past the limit is asked to stop as a batch system
        // would: a long but sound run (many steps, a big grid) ends at once as
        // an error stop; one that does not end within the grace hangs.
        if (elapsed(r.start) <= timeout || (r.termSent && elapsed(r.start) <= timeout + kGrace)) {
          ++i;
          continue;
        }
        if (!r.termSent) {
          kill(r.pid, SIGTERM);
          r.termSent = true;
          ++i;
          continue;
        }
        kill(r.pid, SIGKILL);
        waitpid(r.pid, &st, 0);
        hung = true;
      }
      Outcome o = judge_case(r.dir, st, hung, timeout + kGrace, r.inputs);
      if (o.ok && r.termSent) {
        if (read_text(r.dir / "screen.txt").find("Error ! The run has been ended by SIGTERM.") == std::string::npos)
          o = {false, "ended after SIGTERM without its message"};
        else
          ++longRuns;
      }
      ++ran;
      if (!o.ok) {
        ++failures;
        std::printf("FAIL case %ld (%s): %s; kept in %s\n", r.n, r.log.c_str(), o.why.c_str(), r.dir.c_str());
        std::fflush(stdout);
      } else {
        if (o.why == "0") ++normal;
        fs::remove_all(r.dir);
      }
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "tarvik_fuzz: %ld cases in %.0f s (%ld normal ends, %ld error stops, %ld of them long runs ended by "
      "SIGTERM), %ld failures\n",
      ran, took, normal, ran - normal - failures, longRuns, failures);
  return failures == 0 ? 0 : 1;
}
