/*
 * Puts a call to check in front of the listed model stages. The wrapped stage runs only if check
 * returns; when check throws, the exception leaves through the stage's caller and the stage never
 * starts.
 */
#include "python/interruptible_stages.h"

#include <utility>

namespace {

template <typename Result, typename... Arguments>
std::function<Result(Arguments...)> checked(const std::function<Result(Arguments...)>& stage,
                                            const std::function<void()>& check) {
    // Wrapping an empty function would make it look set, and a caller testing for it would then
    // call nothing.
    if (!stage) return stage;
    return [stage, check](Arguments... arguments) -> Result {
        check();
        // Arguments come from the stage's own signature, so reference parameters still refer to
        // the caller's objects and outputs reach them.
        return stage(std::forward<Arguments>(arguments)...);
    };
}

} // namespace

ModelStages interruptible_stages(const ModelStages& stages, std::function<void()> check) {
    ModelStages s = stages; // an entry added to the record later still runs, if not checked
    s.shape_retirement = checked(s.shape_retirement, check);
    s.shape_working_age = checked(s.shape_working_age, check);
    s.shape_schooling = checked(s.shape_schooling, check);
    s.retirement_age = checked(s.retirement_age, check);
    s.working_age = checked(s.working_age, check);
    s.backward_pass = checked(s.backward_pass, check);
    s.schooling = checked(s.schooling, check);
    s.draw_gen1 = checked(s.draw_gen1, check);
    s.simulate_gen1 = checked(s.simulate_gen1, check);
    s.update_prices = checked(s.update_prices, check);
    s.make_transfer_work = checked(s.make_transfer_work, check);
    s.parental_transfer = checked(s.parental_transfer, check);
    s.apply_transfers = checked(s.apply_transfers, check);
    s.simulate_gen2 = checked(s.simulate_gen2, check);
    s.compute_moments = checked(s.compute_moments, check);
    return s;
}
