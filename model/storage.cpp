/*
 * Sizes the solution's arrays on first use and turns a failed allocation into ArraysDoNotFit with
 * the bytes asked for.
 */
#include "model/storage.h"

#include <new>

template <typename T>
static void shape(std::vector<T>& array, std::size_t elements) {
    // An array already of the right size keeps its contents, so values from an earlier pass remain
    // until overwritten.
    if (array.size() == elements) return;
    try {
        array.assign(elements, T{});
    } catch (const std::bad_alloc&) {
        throw ArraysDoNotFit{elements * sizeof(T)};
    }
}

void shape_retirement_arrays(ModelStorage& s) { shape(s.retirement, RETIREMENT_STATES); }

void shape_working_age_arrays(ModelStorage& s) { shape(s.working, WORKING_STATES); }

void shape_schooling_arrays(ModelStorage& s) {
    shape(s.no_college_value, NO_COLLEGE_STATES);
    shape(s.schooling, SCHOOLING_STATES);
}

// The transfer policy of make_transfer_work is not counted.
std::size_t model_storage_bytes() {
    return (RETIREMENT_STATES + WORKING_STATES) * sizeof(StateOptions) + NO_COLLEGE_STATES * sizeof(double) +
           SCHOOLING_STATES * sizeof(SchoolOptions);
}

std::vector<TransferOptions> make_transfer_work() {
    std::vector<TransferOptions> transfer_work;
    shape(transfer_work, TRANSFER_STATES);
    return transfer_work;
}
