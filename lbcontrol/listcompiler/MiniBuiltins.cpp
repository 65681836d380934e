/*
 * Holds the ten builtins of the sequence language in a fixed name table. Six of them pass straight
 * to the C library. Four wrap it and throw std::domain_error for arguments they refuse; the
 * engine's call step turns that into a sequence failure that names the line. findBuiltin searches
 * the table in order.
 */
#include "lbcontrol/listcompiler/MiniBuiltins.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace qdx::listcompiler {

namespace {

// The four builtins that refuse an argument; the others take what the C library gives.

double checkedSqrt(double x) {
    // Zero passes and gives 0, and so does -0.0, since it does not compare below zero.
    if (x < 0) {
        throw std::domain_error("sqrt of negative number");
    }
    return std::sqrt(x);
}

double checkedTan(double x) {
    // Only an exact zero of the cosine is refused; every other argument goes to std::tan.
    if (std::cos(x) == 0) {
        throw std::domain_error("tan(x) is infinite");
    }
    return std::tan(x);
}

double checkedLog(double x) {
    // Zero is refused along with negative numbers.
    if (x <= 0) {
        throw std::domain_error("log argument is <= 0");
    }
    return std::log(x);
}

double checkedLog10(double x) {
    if (x <= 0) {
        throw std::domain_error("log10 argument is <= 0");
    }
    return std::log10(x);
}

constexpr std::array<std::pair<std::string_view, MiniFunc>, 10> kBuiltins{{
    {"exp",
     [](double x) {
         return std::exp(x);
     }},
    {"sqrt", checkedSqrt},
    {"sin",
     [](double x) {
         return std::sin(x);
     }},
    {"cos",
     [](double x) {
         return std::cos(x);
     }},
    {"tan", checkedTan},
    {"asin",
     [](double x) {
         return std::asin(x);
     }},
    {"acos",
     [](double x) {
         return std::acos(x);
     }},
    {"atan",
     [](double x) {
         return std::atan(x);
     }},
    {"log", checkedLog},
    {"log10", checkedLog10},
}};

} // namespace

MiniFunc findBuiltin(std::string_view name) {
    for (const auto& [builtinName, function] : kBuiltins) {
        // The comparison is exact and case-sensitive, and the first match is returned.
        if (builtinName == name) {
            return function;
        }
    }
    return nullptr;
}

} // namespace qdx::listcompiler
