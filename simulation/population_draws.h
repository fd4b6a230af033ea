// The random draws of the first generation: abilities, initial and family
// wealth, every shock of every period and the survival draws, from fixed seeds.
#pragma once

#include "model/model.h"
#include "model/person_record.h"

// Draws the model's population size of people into gen1.
void draw_gen1_population(const Model& model, Population& gen1);
