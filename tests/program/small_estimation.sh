# Sourced by the estimation's program tests: small_estimation POPULATION MAX_EVALUATIONS
# [TABLES] writes base.toml, estimation.toml (the discount factor free, three targets; TABLES
# added to the file) and targets.csv in the working folder, each readable by every user.
# Every evaluation settles in one solve pass: the tolerances are opened wide. No polish and
# no profiles (the local search's evaluations are all), and the checks' bounds opened, so
# that an estimation of so few people ends with status 0 where it is written.
small_estimation() {
    printf '[simulation]\npopulation = %s\n[equilibrium]\nwage_tolerance = 1e12\ninterest_tolerance = 1e12\ntax_tolerance = 1e12\n' \
        "$1" >base.toml
    cat >estimation.toml <<END
[model]
parameters = "base.toml"
[[free]]
name = "preferences.discount_factor"
start = 0.8
lower = 0.7
upper = 0.9
[targets]
file = "targets.csv"
observations = 600
[optimizer]
max_evaluations = $2
[polish]
initial_step = 0
[profiles]
points = 0
[standard_errors]
steps_bound = 1
single_moment_share = 1
${3:-}
END
    printf 'moment,value,standard_error\nshare_no_college,0.55,0.02\nshare_college,0.40,0.02\nshare_worker,0.8,0.02\n' >targets.csv
    chmod 644 base.toml estimation.toml targets.csv
}
