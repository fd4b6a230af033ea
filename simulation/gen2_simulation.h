// Parental transfers at age 50 and the working lives of the children.
#pragma once

#include <vector>

#include "model/prices.h"
#include "model/model.h"
#include "model/storage.h"
#include "model/person_record.h"

// Re-reads each parent's period-6 career and records the transfer it hands on.
// Returns how many transfer entries of -1 were replaced by index 0.
long apply_transfers(const ModelStorage& storage, const Model& model,
                     const std::vector<TransferOptions>& transfer_work, Population& gen1, std::vector<int>& transfer_idx);

// Inheritance, the children's draws on their own seed and periods 0..8.
// Returns how many next-capital entries of -1 were replaced by index 0.
long simulate_gen2(const Model& model, const ModelStorage& storage, const Prices& prices,
                   const Population& gen1, const std::vector<int>& transfer_idx, Population& gen2);
