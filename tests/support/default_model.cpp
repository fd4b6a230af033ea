/*
 * Builds the default model on the first call and then shares it.
 */
#include "tests/support/default_model.h"

const Model& default_model() {
    static const Model model = build_model(Parameters{});
    return model;
}
