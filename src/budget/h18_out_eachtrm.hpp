// The flow run's once-per-step call of the term budget, after the history output: it runs the
// budget's output-time test (which also counts the step as a sample) and returns at once when
// the budget is off (no group EACHTRM) or when no output is due and the run goes on.
#pragma once

#include "budget/h18_module_eachtrm.hpp"
#include "common/array.hpp"

namespace ut {

void h18_out_eachtrm(h18_module_eachtrm::TermBudget& tb, int mx, int my, int mz, int ngx, int ngy,
                     int ngz, int ns, int iter, double time, double dt, bool lstop,
                     View<const int, 3> iobs, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd, int& ierr);

} // namespace ut
