/*
 * Wraps the two drawing stages in one process-wide lock, so that runs on different threads never
 * execute them at once. The other stages are copied unchanged.
 */
#include "python/drawing_turns.h"

#include <mutex>

namespace {

std::mutex& drawing() {
    static std::mutex turn;
    return turn;
}

} // namespace

ModelStages taking_turns_at_draws(const ModelStages& stages) {
    ModelStages s = stages;
    s.draw_gen1 = [draw = stages.draw_gen1](const Model& model, Population& drawn) {
        // Held until the stage returns or throws. The mutex is not recursive, so a drawing stage
        // must not call another wrapped one.
        std::lock_guard<std::mutex> turn(drawing());
        draw(model, drawn);
    };
    s.simulate_gen2 = [simulate = stages.simulate_gen2](const Model& model, const ModelStorage& storage,
                                                        const Prices& prices, const Population& gen1,
                                                        const std::vector<int>& transfers, Population& gen2) {
        std::lock_guard<std::mutex> turn(drawing());
        return simulate(model, storage, prices, gen1, transfers, gen2);
    };
    return s;
}
