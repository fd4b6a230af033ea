#!/usr/bin/env bash
# Gathers a subsidy sweep made by scripts/sweep.sh in DIR:
#   DIR/sweep_moments.csv  every run's moments.csv row behind a status column (the
#                          model's exit status, or not-finished when the task left
#                          none); a value without results keeps a row with ended=no-results
#   DIR/sweep_ge_path.csv  every run's ge_path.csv rows
#   DIR/figures/           the plotting tool's figures of the runs with results
# Usage: scripts/sweep_gather.sh DIR
# Exit status: 0 every run settled; 2 every run wrote results, some are not an
# equilibrium; 1 a run wrote no results, or the figures failed; 64 DIR is no sweep.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
set +e

# The results files' headers (docs/command_line_and_results.md).
MOMENTS_HEADER=run_id,run,subsidy,owner_capital,damping,max_iterations,iterations,ended,wage,interest_rate,tax_rate,updated_wage,updated_interest_rate,updated_tax_rate,share_no_college,share_college,share_elite,share_worker,share_non_incorp,share_incorp,mean_income_no_college,mean_income_college,mean_income_elite,mean_income_worker,mean_income_non_incorp,mean_income_incorp,transition_worker_to_worker,transition_worker_to_non_incorp,transition_worker_to_incorp,transition_non_incorp_to_worker,transition_non_incorp_to_non_incorp,transition_non_incorp_to_incorp,transition_incorp_to_worker,transition_incorp_to_non_incorp,transition_incorp_to_incorp,mean_start_age_non_incorp,mean_start_age_incorp,mean_business_years_non_incorp,mean_business_years_incorp,intergenerational_income_slope,welfare,income_gini,damping_rule,equilibrium,start_wage,start_interest_rate,start_tax_rate
GE_PATH_HEADER=run_id,run,subsidy,owner_capital,damping,max_iterations,iteration,wage,interest_rate,tax_rate,updated_wage,updated_interest_rate,updated_tax_rate,agg_capital,agg_labour,agg_gross_earnings,agg_subsidy,settled,damping_rule,equilibrium,start_wage,start_interest_rate,start_tax_rate,step,prices_from
# The same files written before the method columns were added at the end of each row.
EARLIER_MOMENTS_HEADER=run_id,run,subsidy,owner_capital,damping,max_iterations,iterations,ended,wage,interest_rate,tax_rate,updated_wage,updated_interest_rate,updated_tax_rate,share_no_college,share_college,share_elite,share_worker,share_non_incorp,share_incorp,mean_income_no_college,mean_income_college,mean_income_elite,mean_income_worker,mean_income_non_incorp,mean_income_incorp,transition_worker_to_worker,transition_worker_to_non_incorp,transition_worker_to_incorp,transition_non_incorp_to_worker,transition_non_incorp_to_non_incorp,transition_non_incorp_to_incorp,transition_incorp_to_worker,transition_incorp_to_non_incorp,transition_incorp_to_incorp,mean_start_age_non_incorp,mean_start_age_incorp,mean_business_years_non_incorp,mean_business_years_incorp,intergenerational_income_slope,welfare,income_gini
EARLIER_GE_PATH_HEADER=run_id,run,subsidy,owner_capital,damping,max_iterations,iteration,wage,interest_rate,tax_rate,updated_wage,updated_interest_rate,updated_tax_rate,agg_capital,agg_labour,agg_gross_earnings,agg_subsidy,settled

[ $# -eq 1 ] || { echo "usage: scripts/sweep_gather.sh DIR" >&2; exit 64; }
out="$1"
[ -f "$out/sweep_values" ] || { echo "sweep_gather.sh: $out holds no sweep ($out/sweep_values is missing)" >&2; exit 64; }

# True when FILE starts with HEADER or EARLIER_HEADER and has at least one row after it.
has_rows() {
    [ -f "$1" ] && { [ "$(head -n 1 "$1")" = "$2" ] || [ "$(head -n 1 "$1")" = "$3" ]; } &&
        [ "$(sed -n '2{p;q}' "$1")" != "" ]
}

# The rows of a results FILE of KIND moments or ge_path. Rows of the earlier layout get
# the method columns of what that program did: the fixed damped step from the model's
# start, the step being the damping (field 5) and the first iteration (field 7) the start.
rows_of() {
    local file="$1" kind="$2" header
    header=$MOMENTS_HEADER
    [ "$kind" = ge_path ] && header=$GE_PATH_HEADER
    if [ "$(head -n 1 "$file")" = "$header" ]; then
        tail -n +2 "$file"
    else
        tail -n +2 "$file" | awk -F, -v kind="$kind" '{
            method = ",fixed,damped,21000,0.21699999272823334,0"
            if (kind == "ge_path") method = method "," $5 "," ($7 == "1" ? "start" : "damped")
            print $0 method
        }'
    fi
}

# A row of the moments table for a value without results: its subsidy and the marker.
placeholder_row() {
    awk -v header="status,$MOMENTS_HEADER" -v status="$1" -v value="$2" 'BEGIN {
        n = split(header, names, ",")
        for (i = 1; i <= n; i++) {
            field = names[i] == "status" ? status : names[i] == "subsidy" ? value : names[i] == "ended" ? "no-results" : ""
            printf "%s%s", field, i < n ? "," : "\n"
        }
    }'
}

moments="$out/sweep_moments.csv"
ge_path="$out/sweep_ge_path.csv"
echo "status,$MOMENTS_HEADER" >"$moments.partial" && echo "$GE_PATH_HEADER" >"$ge_path.partial" || exit 1
settled=0
unsettled=0
failed=()
results_dirs=()
while IFS= read -r value; do
    dir="$out/$value"
    status=not-finished
    [ -f "$dir/status" ] && [[ "$(cat "$dir/status")" =~ ^[0-9]+$ ]] && status=$(cat "$dir/status")
    if has_rows "$dir/moments.csv" "$MOMENTS_HEADER" "$EARLIER_MOMENTS_HEADER" &&
        has_rows "$dir/ge_path.csv" "$GE_PATH_HEADER" "$EARLIER_GE_PATH_HEADER"; then
        rows_of "$dir/moments.csv" moments | sed "s/^/$status,/" >>"$moments.partial"
        rows_of "$dir/ge_path.csv" ge_path >>"$ge_path.partial"
        results_dirs+=("$dir")
        case "$status" in
            0) settled=$((settled + 1)) ;;
            2) unsettled=$((unsettled + 1)) ;;
            *) failed+=("$value") ;;
        esac
    else
        placeholder_row "$status" "$value" >>"$moments.partial"
        failed+=("$value")
    fi
done <"$out/sweep_values"
mv -f "$moments.partial" "$moments" && mv -f "$ge_path.partial" "$ge_path" || exit 1

total=$((settled + unsettled + ${#failed[@]}))
echo "Gathered $total runs into $moments: $settled settled, $unsettled not an equilibrium, ${#failed[@]} failed or without results${failed:+ (${failed[*]})}."

plot_status=0
if [ ${#results_dirs[@]} -gt 0 ]; then
    if /usr/bin/python3 "$repo_root/scripts/plot_results.py" "${results_dirs[@]}" --out "$out/figures"; then
        echo "Figures in $out/figures/."
    else
        echo "sweep_gather.sh: the plotting tool failed; the tables are written" >&2
        plot_status=1
    fi
fi

[ ${#failed[@]} -eq 0 ] && [ "$plot_status" -eq 0 ] || exit 1
[ "$unsettled" -eq 0 ] || exit 2
exit 0
