/*
 * Formats panel and profile rows as comma-separated lines, appended to a string the caller owns,
 * so that many lines can share one buffer. Both append functions write the label first and then
 * pass the fields in turn to a Line, which puts the commas in. The columns are matched to the
 * headers by position alone: a field added, dropped or moved in a function needs the same change
 * in its header.
 */
#include "panel/panel_text.h"

#include <charconv>

#include "model/number_text.h"
#include "model/shape.h"

// Of the 41 columns, run_id and run come from the label and the other 39 from append_panel_line.
// The text has no line end of its own.
const char* const PANEL_HEADER =
    "run_id,run,generation,person,parent,period,age,education,"
    "ability_employee_index,ability_non_incorp_index,ability_incorp_index,"
    "ability_employee,ability_non_incorp,ability_incorp,"
    "ability_employee_draw,ability_non_incorp_draw,ability_incorp_draw,"
    "family_capital_index,family_capital,taste_college_index,taste_elite_index,"
    "career,career_at_transfer,business_in,business_out,"
    "capital_index,capital,next_capital_index,next_capital,business_capital,"
    "shock_index,shock,taste_non_incorp_index,taste_incorp_index,income,consumption,"
    "transfer_given_index,transfer_given,transfer_received_index,transfer_received,initial_value";

// Each distribution takes six columns, the mean and then the percentiles, so the names p10 to p90
// must follow the order of PERCENTILE_POINTS.
const char* const PROFILES_HEADER =
    "run_id,run,generation,period,age,count,"
    "capital_mean,capital_p10,capital_p25,capital_p50,capital_p75,capital_p90,"
    "income_mean,income_p10,income_p25,income_p50,income_p75,income_p90,"
    "consumption_mean,consumption_p10,consumption_p25,consumption_p50,consumption_p75,consumption_p90,"
    "share_school,share_worker,share_pension,share_non_incorp,share_incorp,"
    "share_no_college,share_college,share_elite,"
    "wealth_gini,wealth_top1_share,wealth_top10_share";

namespace {

// Each field after the first is preceded by its comma.
struct Line {
    // A reference to the caller's string, which must outlive the Line.
    std::string& out;

    // std::to_chars writes no terminating zero, so the returned end pointer bounds the text. A
    // 64-bit long needs at most 20 characters with its sign, which fits the buffer.
    void integer(long value) {
        out += ',';
        char text[24];
        out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    }
    void real(double value) {
        out += ',';
        append_17_digits(out, value);
    }
    // The comma is written even when there is no value, which keeps the later columns in place: an
    // index of -1 followed by an empty value gives ",-1,".
    void real(const std::optional<double>& value) {
        out += ',';
        if (value) append_17_digits(out, *value);
    }
    void distribution(const Distribution& d) {
        real(d.mean);
        for (double p : d.percentile) real(p);
    }
};

} // namespace

// No comma is added after the label, because the first field brings its own: label "3,0" and
// generation 1 give "3,0,1".
void append_panel_line(std::string& out, const std::string& label, const PanelRow& r) {
    out += label;
    Line line{out};
    line.integer(r.generation);
    line.integer(r.person);
    line.integer(r.parent);
    line.integer(r.period);
    line.integer(r.age);
    line.integer(r.education);
    for (int index : r.ability_index) line.integer(index);
    for (double value : r.ability) line.real(value);
    for (double draw : r.ability_draw) line.real(draw);
    line.integer(r.family_capital_index);
    line.real(r.family_capital);
    line.integer(r.taste_college_index);
    line.integer(r.taste_elite_index);
    line.integer(r.career);
    line.integer(r.career_at_transfer);
    line.integer(r.business_in);
    line.integer(r.business_out);
    line.integer(r.capital_index);
    line.real(r.capital);
    line.integer(r.next_capital_index);
    line.real(r.next_capital);
    line.real(r.business_capital);
    line.integer(r.shock_index);
    line.real(r.shock);
    line.integer(r.taste_non_incorp_index);
    line.integer(r.taste_incorp_index);
    line.real(r.income);
    line.real(r.consumption);
    line.integer(r.transfer_given_index);
    line.real(r.transfer_given);
    line.integer(r.transfer_received_index);
    line.real(r.transfer_received);
    line.real(r.initial_value);
    out += '\n';
}

void append_profile_line(std::string& out, const std::string& label, const ProfileRow& r) {
    out += label;
    Line line{out};
    line.integer(r.generation);
    // Period and age both stay empty here. Generation 1 with 500 rows reads "1,,,500" after the
    // label, the third comma coming from the count.
    if (r.period == NOT_APPLICABLE) {
        out += ",,"; // all the ages of the generation
    } else {
        line.integer(r.period);
        line.integer(printed_age(r.period));
    }
    line.integer(r.count);
    line.distribution(r.capital);
    line.distribution(r.income);
    line.distribution(r.consumption);
    for (double s : {r.share_school, r.share_worker, r.share_pension, r.share_non_incorp, r.share_incorp}) line.real(s);
    for (double s : {r.share_no_college, r.share_college, r.share_elite}) line.real(s);
    line.real(r.wealth_gini);
    line.real(r.wealth_top1_share);
    line.real(r.wealth_top10_share);
    out += '\n';
}
