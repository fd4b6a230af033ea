// The random draws of the first generation: abilities, initial and family
// wealth, every shock of every period and the survival draws, from fixed seeds.
#pragma once

#include "model/shock_processes.h"
#include "model/person_record.h"

void draw_gen1_population(const ShockProcesses& sp, Population& gen1);
