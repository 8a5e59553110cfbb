// The check sums of the coupling inputs at a step of the flow run; nothing in the run calls
// them: they are there to be called while looking into a case.
#include "run/k3d_main01.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "geometry/mkofrac.hpp"

#include <vector>

namespace ut {

void k3d_main01_sums(const RunContext& ctx, const FlowRunState& st, int mx, int my, int mz,
                     int lower_bound, int iter) {
    const std::array<double, 9> s = k3d_module_fv::fv_check_sums(
        mx, my, mz, st.f.xgrd.cview(), st.f.ygrd.cview(), st.f.zgrd.cview(), st.f.iobs.cview(),
        lower_bound, ctx.proc, st.fv);
    // At most three sums to a line; a fourth goes on a line of its own.
    constexpr const char* format = "(a,i8,a,1p,3(e25.17))";
    const struct {
        const char* title;
        std::size_t first, count;
    } groups[] = {
        {"%%% sum of heat (", 0, 2}, {"%%% sum of tdrg (", 2, 4}, {"%%% sum of swlr (", 6, 3}};
    for (const auto& g : groups) {
        std::vector<FmtArg> items{g.title, iter, ") : "};
        for (std::size_t c = g.first; c < g.first + g.count; ++c) {
            items.emplace_back(s[c]);
        }
        for (const auto& line : format_records(format, items)) {
            write_text(ctx.main.log.iunlog, line);
        }
    }
}

} // namespace ut
