// Fortran edit descriptors and free-format records.
#include "run/fortfmt.hpp"

namespace tarvik::ff {

std::string I(std::int64_t v, int w) { (void)v; return std::string(w, ' '); }
std::string I0(std::int64_t v) { return std::to_string(v); }
std::string I4z(std::int64_t v) { (void)v; return "0000"; }
std::string F(double v, int w, int d) { (void)v; (void)d; return std::string(w, ' '); }
std::string E(double v, int w, int d, int e) { (void)v; (void)d; (void)e; return std::string(w, ' '); }
std::string D(double v, int w, int d) { (void)v; (void)d; return std::string(w, ' '); }
std::string A(const std::string& s, int w) { (void)w; return s; }
std::string X(int n) { return std::string(n, ' '); }
std::string free_int(std::int64_t v) { return I(v, 12); }
std::string free_real(double v) { (void)v; return std::string(24, ' '); }

FreeRecord& FreeRecord::operator<<(int v) { items_.push_back({Kind::Num, free_int(v)}); return *this; }
FreeRecord& FreeRecord::operator<<(std::int64_t v) { items_.push_back({Kind::Num, free_int(v)}); return *this; }
FreeRecord& FreeRecord::operator<<(double v) { items_.push_back({Kind::Num, free_real(v)}); return *this; }
FreeRecord& FreeRecord::operator<<(const std::string& s) { items_.push_back({Kind::Text, s}); return *this; }
std::vector<std::string> FreeRecord::lines() const { return {}; }
std::string FreeRecord::str() const { return {}; }

}  // namespace tarvik::ff
