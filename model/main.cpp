// Entry point: four model runs over the public share of the college cost,
// reported to ./debug_out.txt. Exit status 0 on success, 1 when the report
// cannot be written or the arrays do not fit in memory (and on the
// generators' fatal errors), 2 when a run's prices stopped being numbers.
#include <cstdio>
#include <new>

#include "model/report_file.h"
#include "model/run_model.h"
#include "model/storage.h"

int main() {
    ReportFile report;
    open_report(report, "./debug_out.txt");
    int status = 0;
    try {
        status = run_sweep(report);
    } catch (const ArraysDoNotFit& failure) {
        std::fprintf(stderr,
                     "household_model: the model's arrays do not fit in memory: %zu bytes requested "
                     "(%zu bytes for all value and policy arrays)\n",
                     failure.bytes, model_storage_bytes());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "household_model: out of memory (the value and policy arrays need %zu bytes)\n",
                     model_storage_bytes());
        return 1;
    }
    report.stream.close();
    check_report(report);
    return status;
}
