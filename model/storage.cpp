#include "model/storage.h"

#include <new>

template <typename T>
static void shape(std::vector<T>& array, std::size_t elements) {
    if (array.size() == elements) return;
    try {
        array.assign(elements, T(0));
    } catch (const std::bad_alloc&) {
        throw ArraysDoNotFit{elements * sizeof(T)};
    }
}

void shape_retirement_arrays(ModelStorage& s) {
    shape(s.value_retire, RETIRE_ELEMENTS);
    shape(s.career_retire, RETIRE_ELEMENTS);
    shape(s.capital_retire, RETIRE_ELEMENTS * SHOCK);
}

void shape_working_age_arrays(ModelStorage& s) {
    shape(s.value_work, WORK_ELEMENTS);
    shape(s.career_work, WORK_ELEMENTS);
    shape(s.capital_work, WORK_ELEMENTS * SHOCK);
}

void shape_schooling_arrays(ModelStorage& s) {
    shape(s.value_school, SCHOOL_ELEMENTS);
    shape(s.edu_school, SCHOOL_ELEMENTS);
    shape(s.capital_school, SCHOOL_ELEMENTS);
}

std::size_t model_storage_bytes() {
    return RETIRE_ELEMENTS * (sizeof(double) + sizeof(short) + SHOCK * sizeof(short)) +
           WORK_ELEMENTS * (sizeof(double) + sizeof(short) + SHOCK * sizeof(short)) +
           SCHOOL_ELEMENTS * (sizeof(double) + 2 * sizeof(short));
}

std::vector<short> make_transfer_work() {
    std::vector<short> transfer_work;
    shape(transfer_work, TRANSFER_ELEMENTS);
    return transfer_work;
}
