/*
 * Solves, or replays from the log, a baseline and the general and partial economies of each
 * reform, then reduces them to percent changes and consumption equivalents. Runner does the work
 * at one seed offset: its economies go through one private method that consults the log, calls the
 * solver and writes a note into the shared ExperimentResult. The baseline has to come first at an
 * offset, since its prices, states, values and traits feed the partial economies, the welfare
 * groups and the re-solves. A task phase stops after its own economies and equivalents, while the
 * full run gathers an OffsetOutcome per offset and then builds the comparison and welfare rows
 * from them.
 */
#include "experiment/experiment_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "experiment/consumption_equivalent.h"
#include "experiment/reoptimised_cev.h"
#include "experiment/welfare_groups.h"
#include "program_base/moment_names.h"

namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
constexpr int KINDS = 2; // general, partial
// The position in this array is the index `kind` used throughout, so the pairs of economies built
// in run_experiment must be listed in the same order: general first, partial second.
const EconomyKind REFORM_KINDS[KINDS] = {EconomyKind::general, EconomyKind::partial};

struct Cev {
    // held is worked out from the baseline's own value parts, reoptimised is the middle of a
    // bracket found by re-solving, and half_width is half that bracket. A value of 0.01 means one
    // percent; the factor of 100 is applied in add_welfare.
    double held = NONE, reoptimised = NONE, half_width = NONE; // fractions of consumption
    bool within = true;
};

// What one seed offset gives: its economies and, per reform, kind, generation and group, the equivalents.
struct OffsetOutcome {
    SolvedEconomy baseline;
    std::vector<std::array<SolvedEconomy, KINDS>> reforms;
    // Formed from the baseline's traits, so a group has the same members in the baseline and in
    // the reforms of this offset.
    std::array<std::vector<WelfareGroup>, GENERATIONS> groups;
    // Indexed [reform][kind][generation][group], the last index running as in groups[generation].
    std::vector<std::array<std::array<std::vector<Cev>, GENERATIONS>, KINDS>> cevs;
};

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

std::string scale_text(double scale) {
    char text[40];
    // Twelve significant digits keep scales that lie close together distinguishable in the
    // progress lines.
    std::snprintf(text, sizeof text, "%.12g", scale);
    return text;
}

// The order must match comparison_quantities(), because add_comparison pairs number and name by
// index alone. The fifth entry is the deficit: a subsidy of 12 with a tax rate of 0.2 on earnings
// of 50 gives 12 - 10 = 2.
std::vector<double> quantities_of(const SolvedEconomy& e) {
    std::vector<double> q = {e.prices.wage, e.prices.interest_rate, e.prices.tax_rate, e.updated.tax_rate,
                             e.aggregates.agg_subsidy - e.prices.tax_rate * e.aggregates.agg_gross_earnings};
    q.insert(q.end(), e.moments.begin(), e.moments.end());
    return q;
}

double percent_of(double value, double baseline) {
    const double difference = value - baseline;
    // Testing for equality first makes 0 against 0 a change of 0 instead of NaN. Dividing by the
    // absolute value keeps the sign of the change: from -2 to -1 is +50, not -50.
    return difference == 0.0 ? 0.0 : 100.0 * difference / std::fabs(baseline);
}

class Runner {
public:
    // The settings, solver, hooks and result are held by reference and must outlive the Runner.
    // The utility takes the baseline's risk aversion, so the equivalents of a reform are measured
    // with the baseline's curvature even if the reform has its own.
    Runner(const ExperimentSettings& s, EconomySolver& solver, const ExperimentHooks& hooks, ExperimentResult& result)
        : s_(s), solver_(solver), hooks_(hooks), result_(result),
          utility_(crra_utility_of(s.baseline.parameters.preferences.risk_aversion)) {}

    // Reform number -1 stands for the baseline. In a reform task solving is not allowed here, so
    // the baseline must already be in the log or economy() throws.
    SolvedEconomy baseline(int k) {
        return economy(k, -1, EconomyKind::baseline, at_seed_offset(s_.baseline.parameters, k), s_.baseline.subsidy,
                       s_.baseline.run, hooks_.phase.kind != ExperimentPhase::Kind::reform);
    }

    // A reform's economy of one kind: its equilibrium from the baseline's start (so that a
    // reform that changes nothing is the baseline's run, bit for bit, settled or not), or
    // one iteration at the baseline's prices in force.
    SolvedEconomy reform(int k, int r, EconomyKind kind, const SolvedEconomy& base) {
        const Reform& reform = s_.reforms[r];
        // A copy, so the overrides for the partial economy leave the reform's own settings
        // untouched for its general one.
        RunSettings run = reform.run;
        if (kind == EconomyKind::partial) {
            run.start = StartChoice::given;
            run.start_prices = base.prices;
            run.max_iterations = 1;
        }
        return economy(k, r, kind, at_seed_offset(reform.parameters, k), reform.subsidy, run, true);
    }

    // The equivalents of reform r at offset k, the re-solves kept in the log.
    std::array<std::array<std::vector<Cev>, GENERATIONS>, KINDS>
    equivalents(int k, int r, const SolvedEconomy& base, const std::array<SolvedEconomy, KINDS>& reform,
                const std::array<std::vector<WelfareGroup>, GENERATIONS>& groups) {
        // Equivalents are relative to the scale the baseline already has: with an own scale of 2,
        // a scale of 2.04 is an equivalent of 0.02.
        const double own_scale = s_.baseline.parameters.preferences.consumption_scale;
        std::array<std::array<std::vector<Cev>, GENERATIONS>, KINDS> cevs;
        // The groups of both equilibria and generations, in this order: each a target.
        struct Group {
            int generation;
            const std::vector<int>* members;
        };
        // order and targets grow together, so entry i of both belongs to the same kind, generation
        // and group. The member lists are pointed to, not copied, and `groups` must stay unchanged
        // during the call.
        std::vector<Group> order;
        std::vector<double> targets;
        for (int kind = 0; kind < KINDS; ++kind)
            for (int g = 0; g < GENERATIONS; ++g)
                for (const WelfareGroup& group : groups[g]) {
                    // The same member indices pick people in the reform and in the baseline, so
                    // the two means compare the same people and differ only through the economy
                    // they live in.
                    const double target = group_mean(reform[kind].values[g], group.members);
                    const double own = group_mean(base.values[g], group.members);
                    Cev cev;
                    // Needs no re-solve: the scale comes from the group's mean parts under the
                    // baseline's choices, its own mean value and the target.
                    cev.held = scale_on_line(group_mean(base.parts[g], group.members), own_scale, own, target, utility_) /
                                   own_scale - 1.0;
                    cevs[kind][g].push_back(cev);
                    order.push_back({g, &group.members});
                    targets.push_back(target);
                }
        // What a re-solve (or the baseline itself) is to the groups.
        const auto as_seen = [&](double scale, const std::array<std::vector<double>, GENERATIONS>& values,
                                 const std::array<std::vector<ValueParts>, GENERATIONS>& parts, double seconds) {
            // The point gets one value and one slope per entry of order, which lines them up with
            // targets. A group occurs once for each kind, so its numbers are entered twice.
            RescaledPoint point{scale, {}, {}, seconds};
            for (const Group& group : order) {
                point.value.push_back(group_mean(values[group.generation], *group.members));
                point.slope.push_back(line_slope(group_mean(parts[group.generation], *group.members), utility_));
            }
            return point;
        };
        // The baseline is itself a point at its own scale, which gives the search a start without
        // a solve.
        std::vector<RescaledPoint> pool = {as_seen(own_scale, base.values, base.parts, 0.0)};
        const std::string& name = s_.reforms[r].name;
        const auto solve = [&](double scale) {
            // A logged point holds group means, not people's values, so replaying it relies on the
            // groups coming in the same order as when it was stored.
            if (hooks_.log != nullptr)
                if (std::optional<RescaledPoint> logged = hooks_.log->rescaled(k, name, scale)) {
                    ++result_.rescaled_replayed;
                    return *logged;
                }
            // The prices stay at the baseline's and the starting states are passed on, so values
            // differ from the baseline's through the scale and the choices it changes, not through
            // a new equilibrium.
            const RescaledBaseline done = solver_.rescaled(at_seed_offset(s_.baseline.parameters, k),
                                                           s_.baseline.subsidy, base.prices, scale, base.states);
            const RescaledPoint point = as_seen(scale, done.values, done.parts, done.seconds);
            if (hooks_.log != nullptr) hooks_.log->add(k, name, point);
            ++result_.rescaled_solves;
            hooks_.progress(where(k) + ", reform \"" + name + "\": the baseline re-solved with consumption scaled by " +
                            scale_text(scale) + ", " + seconds_text(done.seconds));
            return point;
        };
        const std::vector<ScaleBracket> brackets =
            reoptimised_brackets(targets, pool, s_.cev_tolerance, utility_, solve, MOST_RESCALED_SOLVES);
        // Walks kind, generation and group in the same nesting that filled targets. Changing one
        // of the two loops alone would hand brackets to the wrong groups.
        std::size_t i = 0;
        for (int kind = 0; kind < KINDS; ++kind)
            for (int g = 0; g < GENERATIONS; ++g)
                for (Cev& cev : cevs[kind][g]) {
                    const ScaleBracket& b = brackets[i++];
                    // With an own scale of 1, a bracket from 1.01 to 1.03 gives an equivalent of
                    // 0.02 and a half-width of 0.01.
                    cev.reoptimised = 0.5 * (b.low + b.high) / own_scale - 1.0;
                    if (b.low == b.high) cev.reoptimised = b.low / own_scale - 1.0; // 0 exactly at the baseline's own
                    cev.half_width = 0.5 * (b.high - b.low) / own_scale;
                    cev.within = b.within_tolerance;
                }
        return cevs;
    }

private:
    std::string where(int k) const {
        // Shows the actual seed offset and a count from one: with a base offset of 10 and five
        // offsets, k = 2 reads "offset 12 (3 of 5)".
        return "offset " + std::to_string(s_.baseline.parameters.simulation.seed_offset + k) + " (" +
               std::to_string(k + 1) + " of " + std::to_string(s_.seed_offsets) + ")";
    }

    SolvedEconomy economy(int k, int r, EconomyKind kind, const Parameters& parameters, double subsidy,
                          const RunSettings& run, bool may_solve) {
        // The empty name is also the baseline's key in the log and its mark in the notes.
        const std::string name = r < 0 ? "" : s_.reforms[r].name;
        const std::string label = where(k) + (r < 0 ? ", baseline" : ", reform \"" + name + "\"") +
                                  (kind == EconomyKind::general   ? " in its equilibrium"
                                   : kind == EconomyKind::partial ? " at the baseline's prices"
                                                                  : "");
        std::optional<SolvedEconomy> logged;
        if (hooks_.log != nullptr) logged = hooks_.log->economy(k, name, kind);
        const bool replayed = logged.has_value();
        // Stops before the solver is called, so a reform task never quietly repeats a baseline
        // that another task was to supply.
        if (!replayed && !may_solve)
            throw ExperimentFailure(label + " is not in the log: its task has not ended well");
        SolvedEconomy e = replayed ? *logged : solver_.solve(parameters, subsidy, run, kind == EconomyKind::baseline);
        // Only a freshly solved economy is added, so a replay does not enter the log a second
        // time.
        if (!replayed && hooks_.log != nullptr) hooks_.log->add(k, name, kind, e);
        // Replayed economies are noted too, in the order of the calls; the settled check and the
        // economies table both read these notes.
        result_.economies.push_back({k, name, kind, e.ended, e.iterations, e.prices, e.seconds, replayed});
        // A partial economy is limited to one iteration, so how its loop ended says nothing and is
        // left out of the line.
        std::string line = label + ": " + (kind == EconomyKind::partial ? std::string("one iteration")
                                                                        : std::string(loop_end_name(e.ended)) + " after " +
                                                                              std::to_string(e.iterations) +
                                                                              (e.iterations == 1 ? " iteration" : " iterations"));
        line += replayed ? ", from the log" : ", " + seconds_text(e.seconds);
        hooks_.progress(line);
        return e;
    }

    const ExperimentSettings& s_;
    EconomySolver& solver_;
    const ExperimentHooks& hooks_;
    ExperimentResult& result_;
    CrraUtility utility_;
};

// Differences and percents are taken within each offset and averaged afterwards. With baselines 1
// and 2 and values 2 and 2 the percents are 100 and 0, so the mean is 50, whereas the percent
// change of the means would be 33.3.
void add_comparison(const ExperimentSettings& s, const std::vector<OffsetOutcome>& offsets, ExperimentResult& result) {
    const std::size_t quantities = comparison_quantities().size();
    for (std::size_t r = 0; r < s.reforms.size(); ++r)
        for (int kind = 0; kind < KINDS; ++kind)
            for (std::size_t q = 0; q < quantities; ++q) {
                std::vector<double> baseline, value, difference, percent;
                for (const OffsetOutcome& o : offsets) {
                    const double b = quantities_of(o.baseline)[q], v = quantities_of(o.reforms[r][kind])[q];
                    baseline.push_back(b);
                    value.push_back(v);
                    difference.push_back(v - b);
                    percent.push_back(percent_of(v, b));
                }
                result.comparison.push_back({s.reforms[r].name, REFORM_KINDS[kind], comparison_quantities()[q],
                                             over_offsets(baseline), over_offsets(value), over_offsets(difference),
                                             over_offsets(percent)});
            }
}

// The first offset decides which rows there are, so at least one offset is needed and index j must
// mean the same group at each of them.
void add_welfare(const ExperimentSettings& s, const std::vector<OffsetOutcome>& offsets, ExperimentResult& result) {
    for (std::size_t r = 0; r < s.reforms.size(); ++r)
        for (int kind = 0; kind < KINDS; ++kind)
            for (int g = 0; g < GENERATIONS; ++g)
                for (std::size_t j = 0; j < offsets.front().groups[g].size(); ++j) {
                    std::vector<double> people, held, reoptimised;
                    double widest = 0.0;
                    bool within = true;
                    for (const OffsetOutcome& o : offsets) {
                        const Cev& c = o.cevs[r][kind][g][j];
                        people.push_back(static_cast<double>(o.groups[g][j].members.size()));
                        held.push_back(100.0 * c.held);
                        reoptimised.push_back(100.0 * c.reoptimised);
                        // A NaN half-width leaves the widest one so far as it is.
                        widest = std::isnan(c.half_width) ? widest : std::fmax(widest, 100.0 * c.half_width);
                        within = within && c.within;
                    }
                    const WelfareGroup& group = offsets.front().groups[g][j];
                    result.welfare.push_back({s.reforms[r].name, REFORM_KINDS[kind], g + 1, group.kind, group.label,
                                              over_offsets(people), over_offsets(held), over_offsets(reoptimised), widest,
                                              within});
                    // One group outside the tolerance at one offset is enough to clear the flag of
                    // the whole experiment.
                    result.all_within_tolerance = result.all_within_tolerance && within;
                }
}

} // namespace

OverOffsets over_offsets(const std::vector<double>& values) {
    const double n = static_cast<double>(values.size());
    // Reads the first element, so the list must not be empty. For {1, 2, 3} the mean is 2, the
    // squares sum to 2, the deviation is 1 and the range is 1 to 3.
    double sum = 0.0, low = values.front(), high = values.front();
    for (double v : values) {
        sum += v;
        // fmin and fmax pass over a NaN, so the range alone would hide one; the mean does carry
        // it, which is why the mean is tested below.
        low = std::fmin(low, v);
        high = std::fmax(high, v);
    }
    const double mean = sum / n;
    double squares = 0.0;
    for (double v : values) squares += (v - mean) * (v - mean);
    const double sd = values.size() > 1 ? std::sqrt(squares / (n - 1.0)) : NONE;
    // A NaN anywhere is NaN in every statistic.
    if (std::isnan(mean)) return {NONE, NONE, NONE, NONE};
    return {mean, sd, low, high};
}

const std::vector<std::string>& comparison_quantities() {
    // Built once, at the first call, so the returned reference stays valid for later callers. The
    // moment names follow the five fixed entries just as the moments do in quantities_of.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> q = {"wage", "interest_rate", "tax_rate", "balancing_tax_rate", "budget_deficit"};
        q.insert(q.end(), moment_names().begin(), moment_names().end());
        return q;
    }();
    return names;
}

ExperimentResult run_experiment(const ExperimentSettings& s, EconomySolver& solver, const ExperimentHooks& hooks) {
    ExperimentResult result;
    Runner runner(s, solver, hooks, result);
    const int reforms = static_cast<int>(s.reforms.size());
    const ExperimentPhase& phase = hooks.phase;
    if (phase.kind == ExperimentPhase::Kind::baseline) {
        // The returned economy is not needed here: the log keeps it for the other tasks and the
        // result keeps its note.
        runner.baseline(phase.task);
        return result;
    }
    if (phase.kind == ExperimentPhase::Kind::reform) {
        // With 3 reforms, task 7 is offset number 2 and reform number 1, both counted from zero.
        const int k = phase.task / reforms, r = phase.task % reforms;
        const SolvedEconomy base = runner.baseline(k);
        const std::array<SolvedEconomy, KINDS> reform = {runner.reform(k, r, EconomyKind::general, base),
                                                         runner.reform(k, r, EconomyKind::partial, base)};
        const std::array<std::vector<WelfareGroup>, GENERATIONS> groups = {welfare_groups(base.traits[0]),
                                                                           welfare_groups(base.traits[1])};
        // Called for the re-solves it puts in the log; the equivalents themselves are computed
        // again in the full run.
        runner.equivalents(k, r, base, reform, groups);
        return result;
    }
    std::vector<OffsetOutcome> offsets(s.seed_offsets);
    for (int k = 0; k < s.seed_offsets; ++k) {
        OffsetOutcome& o = offsets[k];
        o.baseline = runner.baseline(k);
        for (int g = 0; g < GENERATIONS; ++g) o.groups[g] = welfare_groups(o.baseline.traits[g]);
        for (int r = 0; r < reforms; ++r) {
            // A braced list is evaluated from left to right, so the general economy is solved and
            // noted before the partial one.
            o.reforms.push_back({runner.reform(k, r, EconomyKind::general, o.baseline),
                                 runner.reform(k, r, EconomyKind::partial, o.baseline)});
            o.cevs.push_back(runner.equivalents(k, r, o.baseline, o.reforms.back(), o.groups));
        }
    }
    // Partial economies are exempt, since a single iteration is not meant to reach an equilibrium.
    for (const EconomyNote& note : result.economies)
        if (note.kind != EconomyKind::partial && note.ended != LoopEnd::settled) result.all_settled = false;
    add_comparison(s, offsets, result);
    add_welfare(s, offsets, result);
    return result;
}
