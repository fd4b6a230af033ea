// Economic choices of a run that are not parameters of a formula but pick
// between two forms of one: each changes one term in one place.
#pragma once

// How a business owner's capital enters aggregate capital K.
enum class OwnerCapital {
    business_minus_own, // kb - a: business capital minus own capital
    own_minus_business, // a - kb: the owner's net lending, the sign of the owner's own budget
};
