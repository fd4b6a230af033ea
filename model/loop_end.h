// How an equilibrium loop ended.
#pragma once

enum class LoopEnd {
    settled,       // the raw update met all three tolerances
    not_a_number,  // a price difference stopped being a number
    iteration_cap, // --max-iterations reached
    cycle,         // the next prices in force would repeat earlier ones exactly
};

// The results files' spelling: "settled", "not-a-number", "iteration-cap", "cycle".
inline const char* loop_end_name(LoopEnd end) {
    switch (end) {
    case LoopEnd::not_a_number: return "not-a-number";
    case LoopEnd::iteration_cap: return "iteration-cap";
    case LoopEnd::cycle: return "cycle";
    default: return "settled";
    }
}
